#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer; then
# cross-builds the Windows gauges, checks them and puts them into dist/; then
# runs every gauge script on the .gau files through the 32-bit host and on the
# .so files through the native one, and compares the traces.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
scripts/build.sh build-asan -DGLIDEPANEL_SANITIZE=ON
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
./build-gau.sh
# The Windows modules through the 32-bit host (qemu-i386) against the native
# plug-ins, trace for trace.
scripts/build.sh build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake
ctest --test-dir build-i386 --output-on-failure -j "$(nproc)"
