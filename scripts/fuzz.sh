#!/usr/bin/env bash
# Fuzzes tanager-sim's command line with AFL++:
#   scripts/fuzz.sh [SECONDS]   a run of SECONDS (default 600); then the queue
#                               minimized into build/fuzz/afl/corpus and what
#                               crashed or hung kept in fuzz/cases/
#   scripts/fuzz.sh smoke       a 15-second run that must start, execute and
#                               find no crash (part of test.sh)
# Builds build/fuzz first (configure and build presets fuzz): the harness (fuzz/sim_harness.cpp, the real
# tanager-sim) with afl-clang-fast++, AddressSanitizer and
# UndefinedBehaviorSanitizer. See fuzz/run-afl.sh for the run itself.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

arg=${1:-600}
if [ "$arg" = smoke ]; then
    run=fuzz-smoke
    secs_arg=()
else
    run=fuzz-run
    secs_arg=(-DFUZZ_SECONDS="$arg")
fi
step configure-fuzz "configuring build/fuzz (preset fuzz: afl-clang-fast++)" cmake --preset fuzz "${secs_arg[@]}"
step build-fuzz "building the fuzzing harness (preset fuzz)" cmake --build --preset fuzz "${jobs_arg[@]}"
step "$run" "fuzzing tanager-sim's command line (preset $run)" cmake --build --preset "$run"
grep '^fuzz: ' "$logs/$run.log" || true
