#!/usr/bin/env bash
# `cmake --install` into a staging folder (DESTDIR) stages exactly the files
# a user needs, no build folder is baked into a staged text file, and the
# staged tanager-simrun attaches a program that has no stand-in beside it
# through the staged stand-in.
#   install_test.sh BUILD_DIR LIBDIR VERSION
set -uo pipefail
build=$1 libdir=$2 version=$3
tmp=$(mktemp -d) && trap 'rm -rf "$tmp"' EXIT
stage=$tmp/stage
fail=0
bad() { echo "FAIL: $*"; fail=1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }

man=usr/share/man/man1 comp=usr/share/bash-completion/completions
required="
usr/bin/tanager-pci
usr/bin/tanager-sim
usr/bin/tanager-simctl
usr/bin/tanager-simrun
usr/$libdir/tanager/libtanager-simdrv.so
$man/tanager.1.gz
$man/tanager-pci.1.gz
$man/tanager-sim.1.gz
$man/tanager-simctl.1.gz
$man/tanager-simrun.1.gz
$comp/tanager
$comp/tanager-pci
$comp/tanager-sim
$comp/tanager-simctl
$comp/tanager-simrun
usr/libexec/tanager/tanager-lb
usr/libexec/tanager/tanager-drv
usr/share/doc/tanager/README
usr/share/doc/tanager/copyright
usr/share/doc/tanager/changelog.gz
usr/share/doc/tanager/examples/60-tanager.rules
usr/share/doc/tanager-sim/README
usr/share/doc/tanager-sim/copyright
usr/share/doc/tanager-sim/changelog.gz
usr/share/lintian/overrides/tanager
usr/share/lintian/overrides/tanager-sim"
# present once the analyser and the tanager-pci trap library are built
optional="
usr/bin/tanager-analyze
usr/$libdir/tanager/tanager-analyze-plot.so
$man/tanager-analyze.1.gz
$comp/tanager-analyze
usr/share/doc/tanager-analyze/README
usr/share/doc/tanager-analyze/copyright
usr/share/doc/tanager-analyze/changelog.gz
usr/share/lintian/overrides/tanager-analyze
usr/bin/tanager-accept
$man/tanager-accept.1.gz
$comp/tanager-accept
usr/share/doc/tanager-analyze/examples/tanager-accept-limits.toml
usr/share/doc/tanager-analyze/examples/tanager-accept-record.schema.json
usr/$libdir/tanager/libtanager-simpci.so
usr/$libdir/tanager/tanager-simpci.umockdev"

(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$tmp/staged"
printf '%s\n' $required $optional >"$tmp/expected"
for f in $required; do grep -qxF "$f" "$tmp/staged" || bad "not staged: $f"; done
# (grep reads a file: a grep -q that stops early on a pipe would fail its
# writer with SIGPIPE, and pipefail would count that as a mismatch)
while read -r f; do
    grep -qxF "$f" "$tmp/expected" || bad "staged but not expected: $f"
done <"$tmp/staged"

# links are relative and resolve inside the stage
for l in $man/tanager-sim.1.gz $comp/tanager-simctl; do
    [ "$(readlink "$stage/$l")" = "$(basename "$(readlink -f "$stage/$l")")" ] &&
        [ -e "$stage/$l" ] || bad "$l is not a relative link to a staged file"
done
# the pages are gzip-compressed without a time stamp or name
gzip -t "$stage/$man/tanager.1.gz" || bad "tanager.1.gz is not gzip"
[ "$(od -An -tx1 -j4 -N4 "$stage/$man/tanager.1.gz" | tr -d ' ')" = 00000000 ] ||
    bad "tanager.1.gz carries a time stamp (gzip without -n)"

# no text file names the build folder
build_abs=$(cd "$build" && pwd)
while read -r f; do
    case $(file -b --mime-type "$stage/$f") in text/*) ;; *) continue ;; esac
    grep -qF "$build_abs" "$stage/$f" && bad "$f names the build folder"
done <"$tmp/staged"

# the staged wrapper: its version, and a program without a stand-in beside it
[ "$("$stage/usr/bin/tanager-simrun" --version)" = "tanager-simrun $version" ] ||
    bad "staged tanager-simrun --version"
mkdir "$tmp/alone" && cp "$build/tanager-drv" "$tmp/alone/"
out=$(TANAGER_SIM_STATE=$tmp/card "$stage/usr/bin/tanager-simrun" "$tmp/alone/tanager-drv" w 0x5ff4 0x2468ACE0 2>&1)
[ "$out" = "Writing 0x2468ACE0 @ 0x5FF4" ] || bad "staged simrun, drv w: $out"
# a carrier program by name: the host build in the staged libexec folder
out=$(TANAGER_SIM_STATE=$tmp/card "$stage/usr/bin/tanager-simrun" tanager-drv r 0x5ff4 2>&1)
[ "$out" = "Read value = 0x2468ACE0 @ register address 0x5FF4" ] || bad "staged simrun tanager-drv by name: $out"
# tanager-pci without umockdev-run on the PATH: one line naming the package
out=$(PATH=/nonexistent TANAGER_SIM_STATE=$tmp/card /bin/sh "$stage/usr/bin/tanager-simrun" tanager-pci r 0x5ff8 2>&1)
rc=$?
[ $rc -eq 127 ] && [ "$out" = "tanager-simrun: umockdev-run not found: tanager-pci runs on the card inside umockdev's mocked PCI bus (install the package umockdev)" ] ||
    bad "staged simrun tanager-pci without umockdev ($rc): $out"
# and a named program beside it (in the staged bin folder)
out=$(TANAGER_SIM_STATE=$tmp/card "$stage/usr/bin/tanager-simrun" tanager-sim r 0x5ff4 2>&1)
[ "$out" = "Read value = 0x2468ACE0 @ register address 0x5FF4" ] || bad "staged simrun tanager-sim: $out"

# the staged analyser draws its figure through the staged plotting module,
# found relative to its own folder: never the build folder's
if [ -x "$stage/usr/bin/tanager-analyze" ]; then
    awk 'BEGIN { print "ADC0 A\tADC0 B\tADC1 A\tADC1 B"
                 for (i = 0; i < 256; i++) { v = int(1000 * sin(i * 0.3)); print v "\t" v "\t" v "\t" v } }' >"$tmp/cap.tsv"
    "$stage/usr/bin/tanager-analyze" capture "$tmp/cap.tsv" --plot "$tmp/fig.png" >/dev/null 2>"$tmp/err" ||
        bad "staged tanager-analyze --plot: $(cat "$tmp/err")"
    [ "$(head -c 8 "$tmp/fig.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || bad "staged figure is no PNG"
    # a copy without the module: one line, status 2, no figure; the table
    # without a figure still works
    mkdir -p "$tmp/alone/bin" && cp "$stage/usr/bin/tanager-analyze" "$tmp/alone/bin/"
    "$tmp/alone/bin/tanager-analyze" capture "$tmp/cap.tsv" --plot "$tmp/lost.png" >"$tmp/out" 2>"$tmp/err"
    rc=$?
    [ $rc -eq 2 ] && [ ! -s "$tmp/out" ] && [ ! -e "$tmp/lost.png" ] &&
        [ "$(cat "$tmp/err")" = "tanager-analyze: $tmp/lost.png: cannot plot: $tmp/alone/bin/../$libdir/tanager/tanager-analyze-plot.so: cannot open shared object file: No such file or directory" ] ||
        bad "tanager-analyze --plot without its module ($rc): $(cat "$tmp/err")"
    "$tmp/alone/bin/tanager-analyze" capture "$tmp/cap.tsv" >/dev/null || bad "tanager-analyze capture without its module"
fi

exit $fail
