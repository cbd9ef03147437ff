#!/usr/bin/env bash
# Builds every tree of the release matrix with Debian's hardening flags
# (those of Debian 12's dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=
# hardening=+all, held by the hidden preset "hardening"): Debug, Release and
# RelWithDebInfo, native and PowerPC, tests included, in
# build/matrix/<arch>-<type>, each through its workflow preset
# matrix-<arch>-<type>. Not part of the test command (it takes several
# minutes); logs in build/logs/matrix-*.log.
#
#   scripts/build-matrix.sh [TYPE...]     (default: all three)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

types=("$@")
[ ${#types[@]} -gt 0 ] || types=(Debug Release RelWithDebInfo)

status=0
for arch in native ppc; do
    for type in "${types[@]}"; do
        preset=matrix-$arch-${type,,}
        rm -rf "$top/build/matrix/$arch-$type"
        step "$preset" "building $arch $type (workflow preset $preset)" \
            cmake --workflow --preset "$preset" --fresh || status=1
    done
done
[ $status -eq 0 ] && say "every build passed" || say "some builds FAILED (logs in $logs/)"
exit $status
