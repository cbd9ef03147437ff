#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
#   build/native    the unit tests, the simulated card's tests and the
#                   command-line tests of every program (the PowerPC programs
#                   of build/ppc under user-mode emulation)
#   build/ppc       the unit and card tests built for the carrier, emulated
#   build/sanitize  the whole native suite again, everything built with
#                   AddressSanitizer and UndefinedBehaviorSanitizer (the
#                   PowerPC programs its command-line tests start are the
#                   plain ones of build/ppc)
#   build/fuzz      a smoke run of the command-line fuzzer (scripts/fuzz.sh
#                   smoke: 15 s of AFL++ on tanager-sim, no crash allowed)
# Each suite's full ctest output is kept in build/logs/test-<tree>.log.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

"$top/scripts/setup.sh"
"$top/scripts/build.sh" ppc native sanitize

status=0
failed=()
skipped=0
for tree in native ppc sanitize; do
    junit="$logs/test-$tree.xml"
    rm -f "$junit"
    if ! step "test-$tree" "running the tests of build/$tree (test preset $tree)" \
            ctest --preset "$tree" "${jobs_arg[@]}" --output-junit "$junit"; then
        status=1
        failed+=("$tree")
    fi
    grep -E '^[0-9]+% tests passed|tests failed' "$logs/test-$tree.log" | sed "s|^|$me: build/$tree: |" || true
    # a test that did not run is named, with its reason: "100% passed" counts it as passed
    if [ -f "$junit" ]; then
        n=0
        while IFS= read -r line; do
            say "build/$tree: skipped $line"
            n=$((n + 1))
        done < <(skipped_tests "$junit")
        say "build/$tree: $n skipped"
        skipped=$((skipped + n))
    fi
done
if ! "$top/scripts/fuzz.sh" smoke; then
    status=1
    failed+=(fuzz)
fi
if [ $status -ne 0 ]; then
    say "FAILED in ${failed[*]}; full logs in $logs/"
elif [ $skipped -gt 0 ]; then
    say "all suites passed, $skipped tests skipped (named above)"
else
    say "all suites passed, none skipped"
fi
exit $status
