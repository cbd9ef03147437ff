#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
# natively the unit tests, the simulated card's tests and the command-line
# tests of every program (the PowerPC programs under user-mode emulation);
# then the unit and card tests built for the carrier's PowerPC, emulated.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$top/scripts/setup.sh"
"$top/scripts/build.sh"

status=0
(cd "$top/build/native" && ctest --output-on-failure -j "$jobs") || status=1
(cd "$top/build/ppc" && ctest --output-on-failure -j "$jobs") || status=1
exit $status
