#!/usr/bin/env bash
# Fuzzes tanager-sim's command line with AFL++:
#   scripts/fuzz.sh [SECONDS]   a run of SECONDS (default 600); then the queue
#                               minimized into build/fuzz/afl/corpus and what
#                               crashed or hung kept in fuzz/cases/
#   scripts/fuzz.sh smoke       a 15-second run that must start, execute and
#                               find no crash (part of test.sh)
# Builds build/fuzz first: the harness (fuzz/sim_harness.cpp, the real
# tanager-sim) with afl-clang-fast++, AddressSanitizer and
# UndefinedBehaviorSanitizer. See fuzz/run-afl.sh for the run itself.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

arg=${1:-600}
dir=$top/build/fuzz
if [ "$arg" = smoke ]; then
    target=fuzz-smoke
    secs_arg=()
else
    target=fuzz
    secs_arg=(-DFUZZ_SECONDS="$arg")
fi
export AFL_QUIET=1
step configure-fuzz "configuring build/fuzz (afl-clang-fast++)" \
    env CXX=afl-clang-fast++ CC=afl-clang-fast cmake -S "$top" -B "$dir" -DTANAGER_FUZZ=ON -DTANAGER_SANITIZE=ON \
        -DBUILD_TESTING=OFF -DTANAGER_WERROR=OFF "${secs_arg[@]}"
step build-fuzz "building the fuzzing harness (-j$jobs)" \
    cmake --build "$dir" -j "$jobs" --target tanager-sim-fuzz tanager-simctl
step "$target" "fuzzing tanager-sim's command line ($target)" cmake --build "$dir" --target "$target"
grep '^fuzz: ' "$logs/$target.log" || true
