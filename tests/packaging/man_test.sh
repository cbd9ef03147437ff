#!/usr/bin/env bash
# Each man page renders without a warning from man, and its COMMANDS (or
# OPTIONS) section has an entry for every command of its program's own usage
# or help text (a page for a program that is not built is checked against
# the program's documented commands).
#   man_test.sh MAN_DIR BIN_DIR
set -uo pipefail
man_dir=$1 bin=$2
tmp=$(mktemp -d) && trap 'rm -rf "$tmp"' EXIT
export TANAGER_SIM_STATE=$tmp/card MANWIDTH=250 LC_ALL=C.UTF-8
fail=0
bad() { echo "FAIL: $*"; fail=1; }

render() {  # page -> $tmp/page.txt; man's warnings are failures
    local src=$man_dir/$1.1.gz
    [ -f "$src" ] || { bad "$src missing"; return 1; }
    if ! man --warnings -E UTF-8 -l --no-hyphenation --no-justification "$src" \
            >"$tmp/$1.txt" 2>"$tmp/$1.err"; then
        bad "$1(1) does not render"; cat "$tmp/$1.err"; return 1
    fi
    if [ -s "$tmp/$1.err" ]; then bad "$1(1): man warns:"; cat "$tmp/$1.err"; fi
    grep -q "^NAME" "$tmp/$1.txt" || bad "$1(1) has no NAME section"
}

# entries of a section: its lines indented by exactly seven blanks
entries() {  # page section
    awk -v s="$2" '/^[A-Z]/ { on = ($0 == s); next } on && /^       [^ ]/ { sub(/^ +/, ""); print }' \
        "$tmp/$1.txt"
}

has_entry() {  # page section name: an entry begins with name, or lists it after ", "
    entries "$1" "$2" | grep -Eq "(^|, )$3( |,|\$)" || bad "$1(1) $2 has no entry for '$3'"
}

# tanager(1): the commands and keys of the tool's usage text
for page in tanager tanager-simctl tanager-simrun tanager-analyze; do render $page; done
usage=$("$bin/tanager-sim" 2>&1 >/dev/null)
cmds=$(printf '%s\n' "$usage" | sed -n 's/^    \([a-z][a-z]*\) .*/\1/p')
[ "$(echo $cmds)" = "i c d w r dd wd rd rs" ] || bad "unexpected usage commands: $(echo $cmds)"
for c in $cmds; do has_entry tanager COMMANDS "$c"; done
keys=$(printf '%s\n' "$usage" | sed -n 's/^\t \([a-z0-9]*\) *= .*/\1/p')
for k in $keys; do has_entry tanager "DEVICE KEYS" "$k"; done
for p in tanager-lb tanager-drv tanager-pci tanager-sim; do has_entry tanager DESCRIPTION "$p"; done
for s in "EXIT STATUS" FILES "BUILD SETTINGS" PERMISSIONS; do
    grep -q "^$s" "$tmp/tanager.txt" || bad "tanager(1) has no $s section"
done
for t in "Bad address" "tanager: Unable to find AMC Carrier board" "Failed to map PCIe address" \
         TANAGER_PCI_VENDOR_ID TANAGER_PCI_DEVICE_IDS TANAGER_PCI_SUBSYSTEM_ID /dev/mem \
         /dev/zt_simple_pcie_drv /dev/heron_fpga_lb /dev/egret_fpga_lb /dev/ibis_fpga_lb; do
    tr -s ' \n' '  ' <"$tmp/tanager.txt" | grep -qF -- "$t" || bad "tanager(1) does not mention '$t'"
done

# tanager-simctl(1): every command of --help (the name: the words before the synopsis)
# (a line: two blanks, the name and synopsis, two blanks, the help)
names=$("$bin/tanager-simctl" --help | sed -n 's/^  \([a-z]\)/\1/p' | sed 's/  .*//' |
        awk '{ n = $1; for (i = 2; i <= NF && $i ~ /^[a-z][a-z0-9-]*$/; i++) n = n " " $i; print n }')
[ "$(printf '%s\n' "$names" | wc -l)" -ge 20 ] || bad "too few simctl commands parsed: $names"
while IFS= read -r n; do has_entry tanager-simctl COMMANDS "$n"; done <<<"$names"
for o in --state --help --version; do has_entry tanager-simctl OPTIONS "$o"; done

# tanager-simrun(1): the programs its usage names, and its options
line=$("$bin/tanager-simrun" --help)
for p in $(printf '%s\n' "$line" | grep -o 'tanager-[a-z]*' | grep -v '^tanager-simrun$'); do
    tr -s ' \n' '  ' <"$tmp/tanager-simrun.txt" | grep -qw -- "$p" || bad "tanager-simrun(1) does not name $p"
done
for o in --help --version; do has_entry tanager-simrun OPTIONS "$o"; done

# tanager-analyze(1): its subcommands (from --help when it is built) and options
if [ -x "$bin/tanager-analyze" ]; then
    # CLI11's help lists them under "Subcommands:" (SUBCOMMANDS: in newer releases)
    subs=$("$bin/tanager-analyze" --help 2>&1 |
           awk 'tolower($0) ~ /^subcommands:/ { on = 1; next } on && /^ +[a-z]/ { print $1; next } on { on = 0 }')
    [ -n "$subs" ] || bad "no subcommands in tanager-analyze --help"
else
    subs="capture dump init"
fi
for s in $subs; do has_entry tanager-analyze COMMANDS "$s"; done
for o in --fs --json --plot --harmonics --window --span --fundamental --tones --expect --channel --mode --help \
         --version; do has_entry tanager-analyze OPTIONS "$o"; done

exit $fail
