#!/usr/bin/env bash
# Installs what building, testing and packaging tanager needs on a Debian 12
# machine, step by step, and then proves each step works by using it: a C++20
# program built and run, the test libraries linked, a plot written with
# PLplot's cairo device, a PowerPC program run under qemu-ppc, a sanitizer
# link with g++ and with AFL++'s clang, the mocked PCI bus started, ... A
# package name being present is not enough: Debian's Recommends are not
# installed (--no-install-recommends), and a step that needs one says so
# here instead of failing later in a build.
#
#   scripts/setup.sh            install what is missing, then check every step
#   scripts/setup.sh --check    only check (installs nothing)
#
# Exit status 0 when every step works, 1 when one does not (its probe's
# output is printed), 2 for a wrong argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

install=yes
case ${1:-} in
    "") ;;
    --check) install=no ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# Each step: a name (what it is for), its packages, and the probe (a function
# below) that shows the step works. A package is installed for the first
# step that lists it.
steps=(build tests plot ppc sanitize fuzz mockpci docs packages accept)
declare -A what packages
what[build]="the host build (C++20, libpci, the analyser's libraries)"
packages[build]="build-essential cmake pkg-config libpci-dev pciutils libfftw3-dev libboost-math-dev libeigen3-dev nlohmann-json3-dev libcli11-dev libplplot-dev libpng-dev"
what[tests]="the tests and benchmarks (GoogleTest, GoogleMock, Google Benchmark)"
packages[tests]="libgtest-dev libgmock-dev libbenchmark-dev"
what[plot]="the analyser's plots (PLplot's cairo device)"
packages[plot]="plplot-driver-cairo"
what[ppc]="the carrier's PowerPC build, run under user-mode emulation"
packages[ppc]="g++-powerpc-linux-gnu qemu-user"
what[sanitize]="the sanitizer tree (AddressSanitizer, UndefinedBehaviorSanitizer)"
packages[sanitize]=""
what[fuzz]="the fuzzer (AFL++'s afl-clang-fast++ with the sanitizers; clang's runtime)"
packages[fuzz]="afl++ clang libclang-rt-14-dev"
what[mockpci]="tanager-pci on the simulated card (umockdev's mocked PCI bus)"
packages[mockpci]="umockdev"
what[docs]="the man pages and the bash completion"
packages[docs]="scdoc man-db bash-completion file libxml2-utils"
what[packages]="the Debian packages (dpkg-dev, fakeroot, lintian)"
packages[packages]="dpkg-dev fakeroot lintian"
what[accept]="tanager-accept (toml++, pugixml, mstch; a headless browser and a JSON schema check for its tests)"
packages[accept]="libtomlplusplus-dev libpugixml-dev libmstch-dev chromium-headless-shell python3-jsonschema"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
hello='#include <cstdio>
int main() { std::puts("ok"); return 0; }'

probe_build() {
    cd "$scratch" && printf '%s\n' "$hello" >hello.cpp &&
    g++ -std=c++20 hello.cpp -o hello && [ "$(./hello)" = ok ] &&
    cmake --version && pkg-config --exists libpci fftw3 eigen3 plplot-c++ libpng &&
    printf '%s\n' '#include <nlohmann/json.hpp>' '#include <CLI/CLI.hpp>' '#include <fftw3.h>' \
        '#include <boost/math/special_functions/gamma.hpp>' '#include <Eigen/QR>' \
        'int main() { return boost::math::gamma_p_inv(1.0, 0.5) > 0.69 ? 0 : 1; }' >libs.cpp &&
    g++ -std=c++20 $(pkg-config --cflags eigen3) libs.cpp -o libs -lfftw3 && ./libs &&
    command -v lspci
}
probe_tests() {
    cd "$scratch" &&
    printf '#include <gtest/gtest.h>\n#include <gmock/gmock.h>\nTEST(S, T) { EXPECT_THAT(1, ::testing::Eq(1)); }\n' >t.cpp &&
    g++ -std=c++20 t.cpp -o t -lgmock -lgtest_main -lgtest -pthread && ./t &&
    printf '#include <benchmark/benchmark.h>\nstatic void b(benchmark::State& s) { for (auto _ : s) {} }\nBENCHMARK(b);\nBENCHMARK_MAIN();\n' >b.cpp &&
    g++ -std=c++20 b.cpp -o b -lbenchmark -pthread
}
probe_plot() {
    # a real plot through the device the analyser uses; PLplot asks for a
    # device on the terminal when the one named is not there
    cd "$scratch" && cat >p.cpp <<'EOF'
#include <plstream.h>
#include <cstring>
int main() {
    const char* menus[128];
    const char* names[128];
    const char** pm = menus;
    const char** pn = names;
    int n = 128;
    plgDevs(&pm, &pn, &n);
    // pngcairo for this probe's file, memcairo for the analyser's PNG
    int found = 0;
    for (int i = 0; i < n; ++i)
        found += std::strcmp(names[i], "pngcairo") == 0 || std::strcmp(names[i], "memcairo") == 0;
    if (found != 2) return 3;
    plstream pls;
    pls.sdev("pngcairo");
    pls.sfnam("p.png");
    pls.init();
    pls.env(0, 1, 0, 1, 0, 0);
    pls.join(0, 0, 1, 1);
    return 0;
}
EOF
    g++ -std=c++20 p.cpp -o p $(pkg-config --cflags --libs plplot-c++ plplot) && ./p </dev/null &&
    [ "$(od -An -tx1 -N4 p.png | tr -d ' ')" = 89504e47 ]
}
probe_ppc() {
    cd "$scratch" && printf '%s\n' "$hello" >hello.cpp &&
    powerpc-linux-gnu-g++ -std=c++20 -mcpu=e500mc hello.cpp -o hello-ppc &&
    [ "$(qemu-ppc -cpu e500mc -L /usr/powerpc-linux-gnu ./hello-ppc)" = ok ]
}
probe_sanitize() {
    cd "$scratch" && printf '%s\n' "$hello" >hello.cpp &&
    g++ -std=c++20 -fsanitize=address,undefined -fno-sanitize-recover=all hello.cpp -o hello-san &&
    [ "$(./hello-san)" = ok ]
}
probe_fuzz() {
    cd "$scratch" && printf '%s\n' "$hello" >hello.cpp &&
    AFL_QUIET=1 afl-clang-fast++ -std=c++20 -fsanitize=address,undefined hello.cpp -o hello-afl &&
    [ "$(./hello-afl)" = ok ]
}
probe_mockpci() { umockdev-run -- true; }
probe_docs() {
    printf 'x(1)\n\n# NAME\n\nx - y\n' | scdoc >/dev/null && man --version && xmllint --version &&
    file --version && [ -f /usr/share/bash-completion/bash_completion ]
}
probe_packages() {
    command -v dpkg-deb && command -v dpkg-shlibdeps && command -v fakeroot && lintian --version
}
probe_accept() {
    cd "$scratch" &&
    printf '#include <toml++/toml.h>\n#include <pugixml.hpp>\n#include <mstch/mstch.hpp>\nint main() { return 0; }\n' >a.cpp &&
    g++ -std=c++20 a.cpp -o a -lpugixml -lmstch &&
    { command -v chromium-headless-shell || [ -x /usr/lib/chromium/chromium-headless-shell ]; } &&
    python3 -c 'import jsonschema'
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# What is missing, with the step it is for.
missing=()
declare -A seen
for s in "${steps[@]}"; do
    need=()
    for p in ${packages[$s]}; do
        [ -n "${seen[$p]:-}" ] && continue
        seen[$p]=1
        installed "$p" || need+=("$p")
    done
    if [ ${#need[@]} -gt 0 ]; then
        say "for ${what[$s]}: ${need[*]}"
        missing+=("${need[@]}")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ $install = no ]; then
        say "missing: ${missing[*]} (not installed: --check)"
    else
        sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        step apt-update "updating the package lists" "${sudo[@]}" apt-get update
        step apt-install "installing ${#missing[@]} packages (${missing[*]})" \
            "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
else
    say "every package present"
fi

# Each step used once, whatever the package database says.
failed=()
for s in "${steps[@]}"; do
    log="$logs/setup-$s.log"
    mkdir -p "$logs"
    if (set -e; "probe_$s") >"$log" 2>&1; then
        say "works: ${what[$s]}"
    else
        echo "----- last lines of $log -----"
        tail -n 15 "$log"
        echo "-----"
        say "does NOT work: ${what[$s]} (probe log: $log)"
        failed+=("$s")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    say "steps that do not work: ${failed[*]}"
    exit 1
fi
