#!/usr/bin/env bash
# Drives the bash completion as bash-completion does: COMP_WORDS and
# COMP_CWORD set, the function that `complete` registered for the program
# called, COMPREPLY compared. The tool's commands and the control program's
# command words are also taken from the programs' own usage and help.
#   completion_test.sh COMPLETION_FILE BIN_DIR
set -uo pipefail
comp_file=$1 bin=$2
tmp=$(mktemp -d) && trap 'rm -rf "$tmp"' EXIT
export TANAGER_SIM_STATE=$tmp/card
fail=0
# shellcheck source=/dev/null
source "$comp_file"

# complete WORD... : the line typed so far, the last word being completed
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    local fn
    fn=$(complete -p "$1" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    [ -n "$fn" ] || { echo "FAIL: no completion registered for $1"; fail=1; return; }
    "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]:-}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {  # "expected words" WORD...
    local want=$1 got
    shift
    got=$(complete_line "$@")
    if [ "$got" != "$(printf '%s\n' $want | sort | tr '\n' ' ' | sed 's/ $//')" ]; then
        echo "FAIL: [$*] gave [$got], want [$want]"
        fail=1
    fi
}

for prog in tanager-lb tanager-drv tanager-pci tanager-sim; do
    expect "i c d w r dd wd rd rs" $prog ""
done
expect "d dd"            tanager-lb d
expect "b0 b1"           tanager-drv i ""
expect "g j0 j1 all"     tanager-pci d ""
expect "j0 j1"           tanager-pci d j
expect "a0 a1 h l"       tanager-sim dd ""
expect "a0 a1"           tanager-sim wd a
expect "a0 a1 h l"       tanager-lb rd ""
expect "fpga fp"         tanager-drv rs f
expect ""                tanager-drv rd l ""
expect ""                tanager-drv w ""
touch "$tmp/capture.tsv"
expect "$tmp/capture.tsv" tanager-sim c "$tmp/cap"

expect "bench fault input reset scenario show status" tanager-simctl ""
expect "--state --help --version"                     tanager-simctl --
expect "scenario show status"                         tanager-simctl --state "$tmp/card" s
expect "clock ext-clk phase ref-fp ref-fpga signature strap version" tanager-simctl bench ""
expect "fixed free"           tanager-simctl bench phase ""
expect "virtual wall"         tanager-simctl bench clock ""
expect "0 1"                  tanager-simctl bench strap ""
expect "bit chip fifo spi"    tanager-simctl fault ""
expect "lmk hmc adc0 adc1"    tanager-simctl fault spi ""
expect "never-done ctrl-mismatch clear" tanager-simctl fault spi hmc ""
expect "ones zeros clear"     tanager-simctl fault chip adc0 ""
expect "never-fills clear words" tanager-simctl fault fifo 1 ""
expect "pll1 pll2 hmc"        tanager-simctl scenario pll-never-lock ""
expect "pll1 pll2"            tanager-simctl scenario lmk-one-ld p
expect "freq amp phase noise" tanager-simctl input 2 ""
expect "--bench --force"      tanager-simctl reset --
expect "$tmp/capture.tsv"     tanager-simctl --state "$tmp/capt"

expect "tanager-lb tanager-drv tanager-pci tanager-sim tanager-simctl" tanager-simrun tanager-
expect "--pci --help --version" tanager-simrun --
expect "a0 a1 h l"            tanager-simrun tanager-drv dd ""
expect "a0 a1 h l"            tanager-simrun /opt/ppc/tanager-lb wd ""
expect "adc0 adc1 bench counters hmc inputs lmk" tanager-simrun tanager-simctl show ""

expect "capture dump init pattern --help --version" tanager-analyze ""
expect "b0 b1"                tanager-analyze dump a.txt --mode ""
expect "--fs --json --plot --harmonics --window --span --fundamental --tones --help" tanager-analyze capture x.tsv --
expect "auto none blackman-harris hann" tanager-analyze capture x.tsv --window ""
expect "--expect --channel --json --help" tanager-analyze pattern x.tsv --
expect "stuck0 stuck1 invert swap clear" tanager-simctl fault bit 1 b ""
expect "--json --help"        tanager-analyze init --

# The tool's commands are those of its usage text.
cmds=$("$bin/tanager-sim" 2>&1 >/dev/null | sed -n 's/^    \([a-z][a-z]*\) .*/\1/p' | tr '\n' ' ')
expect "$cmds" tanager-sim ""

# Every command of tanager-simctl --help completes word by word.
while read -r first second; do
    got=$(complete_line tanager-simctl "")
    [[ " $got " == *" $first "* ]] || { echo "FAIL: simctl '$first' not completed ($got)"; fail=1; }
    if [ -n "$second" ]; then
        got=$(complete_line tanager-simctl "$first" "")
        [[ " $got " == *" $second "* ]] ||
            { echo "FAIL: simctl '$first $second' not completed ($got)"; fail=1; }
    fi
done < <("$bin/tanager-simctl" --help | sed -n 's/^  \([a-z]\)/\1/p' | sed 's/  .*//' |
         awk '{ s = ($2 ~ /^[a-z][a-z0-9-]*$/) ? $2 : ""; print $1, s }')

exit $fail
