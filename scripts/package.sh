#!/usr/bin/env bash
# Builds the Debian packages into build/packages/:
#   tanager_<version>_amd64.deb          tanager-pci
#   tanager-analyze_<version>_amd64.deb  tanager-analyze
#   tanager-sim_<version>_amd64.deb      the simulated card (and host builds
#                                        of tanager-lb and tanager-drv for it)
#   tanager-carrier_<version>_powerpc.deb  tanager-lb and tanager-drv for the carrier
# with the CMake presets packages and packages-ppc (Release builds below
# /usr, in build/pkg-native and build/pkg-ppc), then runs lintian on them.
# The packages are reproducible: every time stamp is the newest changelog
# entry's (SOURCE_DATE_EPOCH), so the same source gives the same bytes.
#
#   scripts/package.sh            build the packages and check them with lintian
#   scripts/package.sh --check    also install and remove the amd64 packages
#                                 with dpkg on a scratch root, and list the
#                                 powerpc package's contents
#   scripts/package.sh --static   the powerpc package linked statically
#                                 (TANAGER_STATIC), for a carrier without
#                                 Debian's glibc 2.36 or later
set -euo pipefail
source "$(dirname "$0")/lib.sh"
check=no
static=OFF
for a in "$@"; do
    case $a in
        --check) check=yes ;;
        --static) static=ON ;;
        *) echo "usage: $0 [--check] [--static]" >&2; exit 2 ;;
    esac
done

"$top/scripts/setup.sh"
cd "$top"
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
export SOURCE_DATE_EPOCH
out=$top/build/packages
rm -rf "$out" && mkdir -p "$out"

# the workflows configure, build and pack (cpack) each tree
rm -rf build/pkg-native/packages build/pkg-ppc/packages
step package-native "building the amd64 packages (workflow preset packages)" \
    cmake --workflow --preset packages
step package-ppc "building the powerpc package (presets packages-ppc)" \
    bash -c 'cmake --preset packages-ppc -DTANAGER_STATIC="$1" && cmake --build --preset packages-ppc && cpack --preset packages-ppc' \
    sh "$static"
cp build/pkg-native/packages/*.deb build/pkg-ppc/packages/*.deb "$out/"
for deb in "$out"/*.deb; do
    echo "== $(basename "$deb"): $(dpkg-deb -f "$deb" Architecture); Depends: $(dpkg-deb -f "$deb" Depends)"
done

# lintian: no error or warning (the notes and pedantic tags are shown; each one kept has an override with its reason)
status=0
lintian --fail-on error,warning -EvI --pedantic "$out"/*.deb || status=1

if [ $check = yes ]; then
    # A scratch root whose dpkg database is this machine's, so that the
    # packages' dependencies resolve; nothing outside it is touched.
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
    cp /var/lib/dpkg/info/*.list "$root/var/lib/dpkg/info/"
    touch "$root/var/lib/dpkg/available"
    amd64=("$out"/*_amd64.deb)
    dpkg --root="$root" -i "${amd64[@]}"
    TANAGER_SIM_STATE=$root/card "$root/usr/bin/tanager-simctl" reset --bench --force >/dev/null 2>&1
    TANAGER_SIM_STATE=$root/card "$root/usr/bin/tanager-simrun" tanager-sim r 0x5ff8
    dpkg --root="$root" -r tanager-sim tanager-analyze tanager
    left=$(find "$root/usr" -type f -o -type l 2>/dev/null || true)
    if [ -n "$left" ]; then echo "package.sh: left after removal: $left" >&2; status=1; fi
    dpkg-deb -c "$out"/*_powerpc.deb
fi
exit $status
