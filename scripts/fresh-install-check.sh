#!/usr/bin/env bash
# Run by scripts/fresh-check.sh --packages inside a clean root, as a user
# with sudo, with the host packages in /debs: installs them as a user would
# (`apt-get install ./FILE.deb`), first with only what they Depend on, then
# with their Recommends, and uses every program they hold. Prints one line
# per check; exit status 1 when one fails.
set -uo pipefail
cd /debs
fail=0
ok() { echo "fresh-install: ok: $*"; }
bad() { echo "fresh-install: FAILED: $*"; fail=1; }
# check WHAT EXPECTED-STATUS COMMAND...: the command's status, its output kept
check() {
    local what=$1 want=$2
    shift 2
    local got=0
    "$@" >/tmp/out 2>&1 || got=$?
    if [ "$got" = "$want" ]; then ok "$what"; else bad "$what (status $got, not $want)"; sed 's/^/    /' /tmp/out | tail -n 20; fi
}

export DEBIAN_FRONTEND=noninteractive
sudo apt-get update -qq
debs=(./tanager_*_amd64.deb ./tanager-analyze_*_amd64.deb ./tanager-sim_*_amd64.deb)
check "apt-get install --no-install-recommends ${debs[*]}" 0 \
    sudo -E apt-get install -y -qq --no-install-recommends "${debs[@]}"

cd "$HOME"
export TANAGER_SIM_STATE=$HOME/card
check "tanager-simctl reset" 0 tanager-simctl reset --force
check "tanager-sim i b0" 0 tanager-sim i b0
grep -q 'linked' /tmp/out || bad "tanager-sim i b0 did not link"
check "tanager-simrun tanager-drv i b0 (the host build in /usr/libexec/tanager)" 0 tanager-simrun tanager-drv i b0
grep -q 'linked' /tmp/out || bad "tanager-simrun tanager-drv i b0 did not link"
check "tanager-simrun tanager-lb d g" 0 tanager-simrun tanager-lb d g
check "tanager-sim c capture.tsv" 0 tanager-sim c "$HOME/capture.tsv"
check "tanager-analyze capture capture.tsv --plot capture.png" 0 \
    tanager-analyze capture "$HOME/capture.tsv" --plot "$HOME/capture.png"
[ "$(od -An -tx1 -N4 "$HOME/capture.png" | tr -d ' ')" = 89504e47 ] || bad "capture.png is not a PNG"
check "tanager-accept on the simulated card" 0 tanager-accept --serial FRESH-1 --out "$HOME/accept"
[ -s "$HOME/accept/report.html" ] && [ -s "$HOME/accept/junit.xml" ] || bad "tanager-accept wrote no report or JUnit file"
check "man tanager" 0 env MANPAGER=cat PAGER=cat man tanager
grep -q 'tanager-lb' /tmp/out || bad "man tanager shows no page"
# without its Recommends (umockdev), the mocked PCI bus says what is missing
check "tanager-simrun tanager-pci without umockdev" 127 tanager-simrun tanager-pci r 0x5ff8
if [ "$(wc -l </tmp/out)" -eq 1 ] && grep -q umockdev /tmp/out; then
    ok "it names the missing package: $(cat /tmp/out)"
else
    bad "tanager-simrun tanager-pci without umockdev: $(cat /tmp/out)"
fi

# with the Recommends (apt takes them only for packages it installs, so the
# packages go first)
cd /debs
check "apt-get remove" 0 sudo -E apt-get remove -y -qq tanager tanager-analyze tanager-sim
check "apt-get install ${debs[*]} (with Recommends)" 0 sudo -E apt-get install -y -qq "${debs[@]}"
check "umockdev came as a Recommends" 0 dpkg-query -W umockdev
cd "$HOME"
check "tanager-simrun tanager-pci i b0" 0 tanager-simrun tanager-pci i b0
grep -q 'linked' /tmp/out || bad "tanager-simrun tanager-pci i b0 did not link"
check "apt-get remove of the three packages" 0 sudo -E apt-get remove -y -qq tanager tanager-analyze tanager-sim
left=$(find /usr/bin /usr/libexec /usr/share/doc /usr/share/man -name 'tanager*' 2>/dev/null)
[ -z "$left" ] || bad "left after removal: $left"
exit $fail
