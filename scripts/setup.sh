#!/usr/bin/env bash
# Installs what building and testing tanager needs on a Debian 12 machine:
# the host compiler and test libraries, libpci, the PowerPC cross compiler,
# user-mode emulation for the PowerPC programs, and umockdev for the mocked
# PCI bus, the analyser's libraries (FFTW3, nlohmann-json, CLI11, PLplot),
# AFL++ and clang (its afl-clang-fast++) for the command-line fuzzer, and the
# packaging and documentation tools. Installs only what is missing, and says
# which.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpci-dev pciutils
  g++-powerpc-linux-gnu
  qemu-user
  umockdev
  libfftw3-dev nlohmann-json3-dev libcli11-dev libplplot-dev plplot-driver-cairo libpng-dev
  afl++ clang
  dpkg-dev fakeroot lintian scdoc man-db bash-completion file libxml2-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  say "all ${#packages[@]} packages present (${packages[*]})"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
say "missing: ${missing[*]}"
step apt-update "updating the package lists" $sudo apt-get update
step apt-install "installing ${#missing[@]} packages" \
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
