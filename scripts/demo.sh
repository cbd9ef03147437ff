#!/usr/bin/env bash
# Sets up the machine, builds, and runs the tool's main job on a freshly
# powered simulated card (its state in build/demo.card).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh"
"$top/scripts/build.sh"

bin="$top/build/native"
export TANAGER_SIM_STATE="$top/build/demo.card"
rm -f "$TANAGER_SIM_STATE"

step() { printf '\n$ %s\n' "$*"; "$@" || true; }

step "$bin/tanager-sim"
step "$bin/tanager-sim" w 0x5ff4 0x12345678
step "$bin/tanager-sim" r 0x5ff4
