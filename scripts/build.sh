#!/usr/bin/env bash
# Builds the build trees named on the command line (default: ppc native):
#   ppc       the carrier's PowerPC programs, the simulated card's attachments
#             and the unit and card tests (build/ppc)
#   native    the host programs and every test (build/native); its
#             command-line tests also run the PowerPC programs of build/ppc
#   sanitize  build/native again with AddressSanitizer and
#             UndefinedBehaviorSanitizer, no recovery (build/sanitize)
# each with its configure and build preset. Extra CMake arguments for every
# tree: TANAGER_CMAKE_ARGS; another job count: TANAGER_JOBS.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(ppc native)
extra=(${TANAGER_CMAKE_ARGS:-})

for tree in "${trees[@]}"; do
    case $tree in
        ppc|native|sanitize) ;;   # configure and build presets of CMakePresets.json
        *) say "unknown build tree '$tree' (ppc, native, sanitize)"; exit 2 ;;
    esac
    step "configure-$tree" "configuring build/$tree (preset $tree)" cmake --preset "$tree" "${extra[@]}"
    step "build-$tree" "building build/$tree (preset $tree)" cmake --build --preset "$tree" "${jobs_arg[@]}"
done
