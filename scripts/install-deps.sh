#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the main job and the
# Windows cross-build (build-gau.sh) need, and the npm packages of the browser
# tests (tests/browser, exactly as its package-lock.json gives them).
# Runs apt-get and npm only when something is missing; uses sudo only when not root.
#
#   scripts/install-deps.sh [PACKAGE...]   also these Debian packages (scripts/fuzz.sh: clang)
#   scripts/install-deps.sh --gau          only what the Windows cross-build and its
#                                          checks use: no npm, and on a machine that
#                                          has them, no network
set -euo pipefail
cd "$(dirname "$0")/.."

gau_packages=(cmake make g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 python3-pefile)
browser_tests=yes
if [ "${1:-}" = --gau ]; then
  shift
  packages=("${gau_packages[@]}")
  browser_tests=no
else
  packages=(
    cmake g++ make pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
    libcairo2-dev libpixman-1-dev libpng-dev libwebp-dev libdeflate-dev fonts-dejavu-core
    libcivetweb-dev nlohmann-json3-dev libssl-dev libqrencode-dev openssl
    inotify-tools
    "${gau_packages[@]}"
    g++-i686-linux-gnu qemu-user
    chromium
  )
  # Node.js and npm: whatever the machine has, else Debian's.
  command -v npm >/dev/null || packages+=(nodejs npm)
fi

packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

browser=tests/browser
if [ "$browser_tests" = yes ] && { [ ! -f "$browser/node_modules/.package-lock.json" ] ||
   [ "$browser/package-lock.json" -nt "$browser/node_modules/.package-lock.json" ]; }; then
  echo "installing the browser tests' npm packages"
  npm ci --prefix "$browser" --no-audit --no-fund --loglevel=error
fi
