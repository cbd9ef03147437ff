#!/usr/bin/env bash
# Builds every tree of the release matrix with Debian's hardening flags
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all; CXXFLAGS, CPPFLAGS and LDFLAGS from
# dpkg-buildflags): Debug, Release and RelWithDebInfo, native and PowerPC,
# tests included, in build/matrix/<arch>-<type>. Not part of the test
# command (it takes several minutes); logs in build/logs/matrix-*.log.
#
#   scripts/build-matrix.sh [TYPE...]     (default: all three)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

types=("$@")
[ ${#types[@]} -gt 0 ] || types=(Debug Release RelWithDebInfo)

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
# CMake has no CPPFLAGS: the preprocessor flags go with the compiler's.
cxxflags="$(flags CXXFLAGS) $(flags CPPFLAGS)"
ldflags=$(flags LDFLAGS)
say "CXXFLAGS: $cxxflags"
say "LDFLAGS:  $ldflags"

# configure_and_build DIR CMAKE-ARGS...
configure_and_build() {
    local dir=$1
    shift
    CXXFLAGS="$cxxflags" LDFLAGS="$ldflags" cmake -S "$top" -B "$dir" "$@"
    cmake --build "$dir" -j "$jobs"
}

status=0
for arch in native ppc; do
    for type in "${types[@]}"; do
        dir="$top/build/matrix/$arch-$type"
        args=(-DCMAKE_BUILD_TYPE="$type")
        [ $arch = ppc ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/powerpc-e500mc.cmake")
        rm -rf "$dir"
        step "matrix-$arch-$type" "building $arch $type" configure_and_build "$dir" "${args[@]}" || status=1
    done
done
[ $status -eq 0 ] && say "every build passed" || say "some builds FAILED (logs in $logs/)"
exit $status
