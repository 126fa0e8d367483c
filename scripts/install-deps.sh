#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the main job and the
# Windows cross-build (build-gau.sh) need.
# Runs apt-get only when something is missing; uses sudo only when not root.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  libcairo2-dev libpixman-1-dev libpng-dev libwebp-dev fonts-dejavu-core
  libcivetweb-dev nlohmann-json3-dev
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 python3-pefile
  chromium
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
