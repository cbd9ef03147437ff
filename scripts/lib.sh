# Helpers shared by the scripts (sourced, not run). The scripts hold no build
# commands of their own: each tree is a CMake preset (configure, build, test
# and workflow presets in CMakePresets.json), and a script runs them. Every
# step says what it does on one line; a step's output goes to a log in
# build/logs/, kept, and on failure its last lines are printed with the
# log's path.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
logs="$top/build/logs"
# The job count is the presets' (CMakePresets.json, hidden preset "base");
# TANAGER_JOBS overrides it for builds and test runs.
jobs_arg=()
[ -n "${TANAGER_JOBS:-}" ] && jobs_arg=(-j "$TANAGER_JOBS")
me=$(basename "$0" .sh)

say() { printf '%s: %s\n' "$me" "$*"; }

# step NAME DESCRIPTION COMMAND...: runs COMMAND (in the source folder) with its output in
# build/logs/NAME.log; returns COMMAND's status.
step() {
    local name=$1 what=$2
    shift 2
    local log="$logs/$name.log"
    mkdir -p "$logs"
    local t0=$SECONDS
    say "$what ..."
    local rc=0
    # in the source folder, where the presets are
    (cd "$top" && "$@") >"$log" 2>&1 || rc=$?
    if [ $rc -eq 0 ]; then
        say "$what: done ($((SECONDS - t0)) s, log $log)"
        return 0
    fi
    echo "----- last lines of $log -----"
    tail -n 30 "$log"
    echo "-----"
    say "$what: FAILED (status $rc); full log: $log"
    return $rc
}

# show COMMAND...: prints the command as typed and runs it, its output shown;
# a failure is part of what is shown and does not stop the script.
show() {
    printf '\n$ %s\n' "$*"
    "$@" || true
}

# skipped_tests JUNIT-FILE: one line per test that did not run, with its
# reason: the text a GoogleTest skip gave, else the test's last output line.
skipped_tests() {
    awk '
    function unxml(s) {
        gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
        gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s); return s
    }
    /<testcase / {
        name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
        notrun = ($0 ~ /status="notrun"/); reason = ""; last = ""; after_skip = 0
        next
    }
    notrun && /: Skipped$/ { after_skip = 1; next }
    notrun && after_skip && reason == "" && !/^\[/ { reason = $0; next }
    notrun && /<skipped message="/ && reason == "" {
        m = $0; sub(/.*<skipped message="/, "", m); sub(/".*/, "", m); skipmsg = m
    }
    notrun && !/^[[:space:]]*</ && !/^\[/ && NF > 0 { last = $0 }
    /<\/testcase>/ {
        if (notrun) {
            if (reason == "") reason = (last != "" ? last : skipmsg)
            sub(/<system-out>/, "", reason)
            print unxml(name) ": " unxml(reason)
        }
        notrun = 0
    }' "$1"
}
