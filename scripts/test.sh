#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
# unit tests, the simulated card's tests, and the command-line tests of every
# program, native and PowerPC under user-mode emulation.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh"
"$top/scripts/build.sh"
cd "$top/build/native"
ctest --output-on-failure -j "$(nproc)"
