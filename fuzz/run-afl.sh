#!/usr/bin/env bash
# Runs AFL++ on tanager-sim's command line (the harness sim_harness.cpp):
#   run-afl.sh smoke|fuzz SECONDS HARNESS SIMCTL WORKDIR
# in WORKDIR/smoke or WORKDIR/fuzz: template.card (a powered-on card on the
# virtual clock), state/ (the card the runs use, restored from the template
# before each run), files/ (the working folder of the runs: c FILE writes
# there only, and the harness empties it after each run), out/ (AFL's
# findings).
#   smoke  passes when the fuzzer starts, executes and finds no crash
#   fuzz   also minimizes the queue into WORKDIR/corpus (afl-cmin), keeps it
#          in fuzz/cases/corpus-* (replacing the last run's) and copies what
#          crashed or hung into fuzz/cases/ as regression cases
set -euo pipefail
mode=$1 secs=$2 harness=$3 simctl=$4 work=$5/$1
here=$(cd "$(dirname "$0")" && pwd)
cases=$here/cases
out=$work/out

rm -rf "$out" "$work/state" "$work/files"
mkdir -p "$work/state" "$work/files"
TANAGER_SIM_STATE=$work/template.card "$simctl" reset >/dev/null
TANAGER_SIM_STATE=$work/template.card "$simctl" bench clock virtual

export TANAGER_FUZZ_STATE=$work/state/card
export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
export AFL_QUIET=1
unset TANAGER_SIM_STATE
cd "$work/files"
echo "fuzz: $mode run of $secs s on $harness (cases: $cases, findings: $out)"
afl-fuzz -i "$cases" -o "$out" -x "$here/tanager.dict" -t 2000+ -V "$secs" -- "$harness" "$work/template.card" \
    >"$work/afl.log" 2>&1 || { tail -n 30 "$work/afl.log"; echo "fuzz: afl-fuzz failed (log $work/afl-$mode.log)"; exit 1; }

stats=$out/default/fuzzer_stats
stat() { sed -n "s/^$1 *: *//p" "$stats"; }
execs=$(stat execs_done) crashes=$(stat saved_crashes) hangs=$(stat saved_hangs)
echo "fuzz: $execs runs in $(stat run_time) s ($(stat execs_per_sec)/s), $(stat corpus_count) inputs in the queue," \
     "edges found $(stat edges_found)/$(stat total_edges), $crashes crashes, $hangs hangs"

status=0
if [ "${execs:-0}" -eq 0 ]; then
    echo "fuzz: the fuzzer made no run"; status=1
fi
if [ "${crashes:-0}" -ne 0 ]; then
    echo "fuzz: crashes (inputs in $out/default/crashes):"; status=1
    for f in "$out"/default/crashes/id*; do printf '  %s: ' "$f"; tr '\n\0' ' @' <"$f"; echo; done
fi

if [ "$mode" = fuzz ]; then
    rm -rf "$work/corpus"
    afl-cmin -i "$out/default/queue" -o "$work/corpus" -t 2000 -- "$harness" "$work/template.card" \
        >"$work/afl-cmin.log" 2>&1 || echo "fuzz: afl-cmin failed (log $work/afl-cmin.log)"
    echo "fuzz: minimized queue: $(ls "$work/corpus" 2>/dev/null | wc -l) inputs in $work/corpus"
    # the kept corpus: the minimized queue, less what the other cases hold
    rm -f "$cases"/corpus-*
    declare -A have
    for f in "$cases"/*; do have[$(sha1sum <"$f" | cut -c1-40)]=1; done
    for f in "$work"/corpus/*; do
        [ -e "$f" ] || continue
        sum=$(sha1sum <"$f" | cut -c1-40)
        [ -z "${have[$sum]:-}" ] || continue
        have[$sum]=1
        cp "$f" "$cases/corpus-${sum:0:12}"
    done
    echo "fuzz: $(ls "$cases" | grep -c '^corpus-' || true) corpus inputs kept in $cases"
    for kind in crashes hangs; do
        for f in "$out"/default/$kind/id*; do
            [ -e "$f" ] || continue
            name=${kind%es}; name=${name%s}-$(sha1sum <"$f" | cut -c1-12)
            cp "$f" "$cases/$name"
            echo "fuzz: kept $cases/$name"
        done
    done
fi
exit $status
