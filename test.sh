#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer; then
# cross-builds the Windows gauges, checks them and puts them into dist/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
scripts/build.sh build-asan -DGLIDEPANEL_SANITIZE=ON
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
./build-gau.sh
