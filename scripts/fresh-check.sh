#!/usr/bin/env bash
# Proves the README's two commands on a machine that has nothing but Debian:
# builds a clean bookworm root with mmdebstrap (minbase, plus git,
# ca-certificates and sudo) from this machine's own Debian apt sources,
# copies a clean clone of this repository's HEAD into a new user's home and
# runs, as that user (who has sudo), ./scripts/demo.sh and then
# ./scripts/test.sh. No test may be skipped.
#
# With --packages it also builds the Debian packages in that root
# (./scripts/package.sh), then makes a second clean root, installs the host
# packages there with `apt-get install ./FILE.deb`, first with only their
# Depends (--no-install-recommends) and then with their Recommends, and runs
# what the man pages show: tanager-sim i b0, tanager-simrun tanager-drv i b0,
# tanager-analyze capture ... --plot, man tanager, and tanager-simrun
# tanager-pci, which without umockdev must say in one line what is missing.
#
#   scripts/fresh-check.sh [--packages] [--keep]
#   scripts/fresh-check.sh --install-only DIR   only the second part, with the
#                                               packages already built in DIR
#
# Needs root (or sudo) and the network the machine's apt sources name. The
# roots are entered with unshare and pivot_root, not chroot, so that the
# tests may make user namespaces inside. Takes minutes (a full install and
# build): run it before a change of the scripts, the package lists or the
# packaging lands, not as part of the test command. Logs and the packages
# in build/fresh-check/.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=no keep=no debs_from=
usage="usage: $0 [--packages] [--keep] | --install-only DIR"
while [ $# -gt 0 ]; do
    case $1 in
        --packages) packages=yes ;;
        --keep) keep=yes ;;
        --install-only) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; debs_from=$(cd "$2" && pwd); shift ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
    shift
done
if [ "$(id -u)" -ne 0 ]; then
    exec sudo -E "$0" "$@"
fi
command -v mmdebstrap >/dev/null || {
    say "installing mmdebstrap"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap >/dev/null
}

out=$top/build/fresh-check
work=$(mktemp -d /var/tmp/tanager-fresh.XXXXXX)
if [ -n "$debs_from" ]; then
    mkdir -p "$work/debs" && cp "$debs_from"/*.deb "$work/debs/"
fi
rm -rf "$out" && mkdir -p "$out"
logs=$out   # the steps' logs go with the rest of this check
cleanup() {
    if [ $keep = yes ]; then say "roots kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The Debian archives this machine's apt uses (bookworm and its updates and
# security suites), as one-line sources; other vendors' repositories are left out.
debian_sources() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && grep -E '^deb[[:space:]]' "$f" |
            awk '$3 ~ /^bookworm(-updates|-security|-backports)?$/' | sed 's/\[[^]]*\] //'
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
        {
            types = uris = suites = comps = ""
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Types:/) types = substr($i, 7)
                if ($i ~ /^URIs:/) uris = substr($i, 6)
                if ($i ~ /^Suites:/) suites = substr($i, 8)
                if ($i ~ /^Components:/) comps = substr($i, 12)
            }
            if (types !~ /(^| )deb( |$)/) next
            nu = split(uris, u, " "); ns = split(suites, s, " ")
            for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++)
                if (s[b] ~ /^bookworm(-updates|-security|-backports)?$/) print "deb " u[a] " " s[b] " " comps
        }' "$f"
    done
}
mapfile -t sources < <(debian_sources | sed 's/[[:space:]]\+/ /g; s/ $//' | sort -u)
[ ${#sources[@]} -gt 0 ] || { say "no Debian bookworm source in this machine's apt sources"; exit 1; }
say "sources: ${sources[*]}"

# make_root DIR EXTRA-PACKAGES: a clean minbase root with a user "builder"
# who may use sudo without a password, as a new machine's user would.
make_root() {
    local dir=$1 include=$2
    mmdebstrap --variant=minbase --include="$include" bookworm "$dir" "${sources[@]}"
    cp /etc/resolv.conf "$dir/etc/resolv.conf"
    printf '127.0.1.1 %s\n' "$(hostname)" >>"$dir/etc/hosts"   # for sudo
    chroot "$dir" useradd -m -s /bin/bash -G sudo builder
    echo 'builder ALL=(ALL) NOPASSWD: ALL' >"$dir/etc/sudoers.d/builder"
    chmod 0440 "$dir/etc/sudoers.d/builder"
}

# in_root DIR USER COMMAND: runs COMMAND with bash -l as USER in the root,
# entered through a mount and PID namespace of its own and pivot_root, so
# that the root is the mount namespace's root and user namespaces work.
in_root() {
    local dir=$1 user=$2 cmd=$3
    unshare --mount --pid --fork --propagation private -- /bin/bash -c '
        set -e
        r=$1 user=$2 cmd=$3
        mount --bind "$r" "$r"
        mount -t proc proc "$r/proc"
        mount --rbind /sys "$r/sys"
        mount --rbind /dev "$r/dev"
        mount -t tmpfs tmpfs "$r/dev/shm"
        mount -t tmpfs tmpfs "$r/tmp"
        mkdir -p "$r/.old-root"
        cd "$r"
        pivot_root . .old-root
        cd /
        umount -l /.old-root
        rmdir /.old-root
        exec /usr/sbin/runuser -u "$user" -- /bin/bash -lc "$cmd"
    ' in-root "$dir" "$user" "$cmd"
}

status=0
if [ -n "$debs_from" ]; then
    cp "$work/debs"/*.deb "$out/"
    packages=only
fi
root1=$work/root
if [ $packages != only ]; then
    step fresh-root "making a clean bookworm root (minbase, git, ca-certificates, sudo)" \
        make_root "$root1" git,ca-certificates,sudo
    git clone -q --no-local "$top" "$root1/home/builder/tanager"
    chroot "$root1" chown -R builder:builder /home/builder/tanager
    say "cloned $(git -C "$top" rev-parse --short HEAD) into the root as /home/builder/tanager"

    step fresh-demo "./scripts/demo.sh as a new user in the clean root" \
        in_root "$root1" builder 'cd ~/tanager && ./scripts/demo.sh' || status=1
    step fresh-test "./scripts/test.sh as that user" \
        in_root "$root1" builder 'cd ~/tanager && ./scripts/test.sh' || status=1
    grep -E '^test: ' "$out/fresh-test.log" | tail -n 12 || true
    if grep -qE '^test: .*[1-9][0-9]* skipped' "$out/fresh-test.log"; then
        say "tests were skipped in the clean root"
        status=1
    fi
fi
if [ $packages = yes ]; then
    step fresh-package "./scripts/package.sh in the clean root" \
        in_root "$root1" builder 'cd ~/tanager && ./scripts/package.sh' || status=1
    cp "$root1"/home/builder/tanager/build/packages/*.deb "$out/" 2>/dev/null || true
fi
if [ $packages != no ]; then
    root2=$work/root-install
    step fresh-root-install "making a second clean root for the packages (minbase, man-db)" \
        make_root "$root2" ca-certificates,sudo,man-db
    mkdir -p "$root2/debs" && cp "$out"/*_amd64.deb "$root2/debs/"
    step fresh-install "installing the host packages there and using them" \
        in_root "$root2" builder 'bash -s' <"$top/scripts/fresh-install-check.sh" || status=1
fi

if [ $status -eq 0 ]; then
    case $packages in
        only) say "passed: the packages install and work on a fresh Debian 12 root (logs in $out)" ;;
        yes) say "passed: the README's commands work on a fresh Debian 12 root, and so do the packages it builds (logs in $out)" ;;
        *) say "passed: the README's commands work on a fresh Debian 12 root (logs in $out)" ;;
    esac
else
    say "FAILED (logs in $out)"
fi
exit $status
