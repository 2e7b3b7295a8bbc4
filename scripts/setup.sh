#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the module
# needs. Idempotent and silent when everything is already present.
set -euo pipefail

packages=(
  cmake ninja-build g++ make python3 pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libssl-dev
  libxml2-utils libxml2-dev tshark curl
  clang libclang-rt-14-dev
  iproute2 procps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# tshark asks whether non-root users may capture; answer for it.
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
