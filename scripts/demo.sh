#!/usr/bin/env bash
# Sets up the machine, builds, and runs the tool's main job on a freshly
# powered simulated card (its state in build/demo.card): the usage text with
# the FPGA version, an FPGA poke and peek, the GPIO core's dump, board
# bring-up with the frequency plan it produced, a chip dump, and a capture;
# then tanager-analyze on the capture (metrics and a figure) and on a dump,
# and its diagnosis of the card from the dump and the capture.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh"
"$top/scripts/build.sh"

bin="$top/build/native"
export TANAGER_SIM_STATE="$top/build/demo.card"
"$bin/tanager-simctl" reset --bench --force >/dev/null

step() { printf '\n$ %s\n' "$*"; "$@" || true; }

step "$bin/tanager-sim"
step "$bin/tanager-sim" w 0x5ff4 0x12345678
step "$bin/tanager-sim" r 0x5ff4
step "$bin/tanager-sim" d g
step "$bin/tanager-sim" i
step "$bin/tanager-simctl" status
step "$bin/tanager-sim" dd h
step "$bin/tanager-sim" c "$top/build/demo-capture.tsv"
printf '\n$ head -5 %s\n' "$top/build/demo-capture.tsv"
head -5 "$top/build/demo-capture.tsv"

dump="$top/build/demo-dump.txt"
{ for k in l h a0 a1; do "$bin/tanager-sim" dd $k; done; "$bin/tanager-sim" d all; } >"$dump"
step "$bin/tanager-analyze" capture "$top/build/demo-capture.tsv" --plot "$top/build/demo-capture.png"
step "$bin/tanager-analyze" dump "$dump"
step "$bin/tanager-analyze" diagnose "$dump" "$top/build/demo-capture.tsv"
