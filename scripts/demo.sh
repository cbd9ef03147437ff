#!/usr/bin/env bash
# Sets up the machine, builds, and runs the tool's main job on a freshly
# powered simulated card (its state in build/demo.card): the usage text with
# the FPGA version, an FPGA poke and peek, the GPIO core's dump, board
# bring-up with the frequency plan it produced, a pattern check of the data
# path (the ADCs' ramp test mode), a chip dump, and a capture;
# then tanager-analyze on the capture (metrics and a figure) and on a dump,
# its diagnosis of the card from the dump and the capture,
# and tanager-accept on the card (its summary and where the report is).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

"$top/scripts/setup.sh"
"$top/scripts/build.sh"

bin="$top/build/native"
export TANAGER_SIM_STATE="$top/build/demo.card"
"$bin/tanager-simctl" reset --bench --force >/dev/null

show "$bin/tanager-sim"
show "$bin/tanager-sim" w 0x5ff4 0x12345678
show "$bin/tanager-sim" r 0x5ff4
show "$bin/tanager-sim" d g
show "$bin/tanager-sim" i
show "$bin/tanager-simctl" status
ramp="$top/build/demo-ramp.tsv"  # the data path, bit for bit: both ADCs' ramp test mode
show "$bin/tanager-sim" wd a0 0x550 0x0F
show "$bin/tanager-sim" wd a1 0x550 0x0F
show "$bin/tanager-sim" c "$ramp"
show "$bin/tanager-analyze" pattern "$ramp" --expect ramp
show "$bin/tanager-sim" wd a0 0x550 0
show "$bin/tanager-sim" wd a1 0x550 0
show "$bin/tanager-sim" dd h
show "$bin/tanager-sim" c "$top/build/demo-capture.tsv"
printf '\n$ head -5 %s\n' "$top/build/demo-capture.tsv"
head -5 "$top/build/demo-capture.tsv"

dump="$top/build/demo-dump.txt"
{ for k in l h a0 a1; do "$bin/tanager-sim" dd $k; done; "$bin/tanager-sim" d all; } >"$dump"
show "$bin/tanager-analyze" capture "$top/build/demo-capture.tsv" --plot "$top/build/demo-capture.png"
show "$bin/tanager-analyze" dump "$dump"
show "$bin/tanager-analyze" diagnose "$dump" "$top/build/demo-capture.tsv"

# Last, the acceptance run of the card: five phases against the shipped
# limits, its summary, and the folder with the record and the report.
accept_out="$top/build/demo-accept"
rm -rf "$accept_out"
printf '\n$ tanager-accept --serial DEMO-1 --out %s\n' "$accept_out"
PATH="$bin:$PATH" "$bin/tanager-accept" --serial DEMO-1 --out "$accept_out" | tail -n 2 || true
