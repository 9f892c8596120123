#!/usr/bin/env bash
# Installs the Debian packages Tillvane needs to build, run and test.
# Only installs what is missing, so repeated runs are quick.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev clang-format pkg-config
  qt6-base-dev qt6-connectivity-dev qt6-qpa-plugins
  xvfb xauth x11-apps imagemagick openbox fonts-dejavu-core
  libcups2-dev cups-daemon cups-client
  zlib1g-dev libgmp-dev
  libgtest-dev libbenchmark-dev
  python3
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64
)
# Further packages a script needs for its own stage, given as arguments
# (the Windows build's: bash scripts/setup.sh nsis zip).
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
