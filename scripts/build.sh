#!/usr/bin/env bash
# Builds the host programs and tests (build/native) and the carrier's
# PowerPC programs with the simulated card's attachments (build/ppc).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

cmake -S "$top" -B "$top/build/ppc" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/powerpc-e500mc.cmake" >/dev/null
cmake --build "$top/build/ppc" -j "$jobs" >/dev/null

cmake -S "$top" -B "$top/build/native" -DTANAGER_PPC_DIR="$top/build/ppc" >/dev/null
cmake --build "$top/build/native" -j "$jobs" >/dev/null
