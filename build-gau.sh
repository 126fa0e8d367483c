#!/usr/bin/env bash
# Cross-builds the Windows gauge plug-ins (.gau), every module of the build's
# list (gauges/CMakeLists.txt), with Debian's mingw-w64
# i686 toolchain into build-gau/, checks each with an independent PE reader,
# and only then puts them into dist/gauges/ together with dist/panel.cfg and
# dist/README.txt for the simulator user (Windows line ends).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --gau

dir=build-gau
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DGLIDEPANEL_NATIVE=OFF > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure

# Staged in a hidden folder inside dist/ and moved into place whole, so that
# dist/gauges/ never holds a partial set.
mkdir -p dist
stage=$(mktemp -d dist/.staging.XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/gauges"
cp "$dir"/gauges/*.gau "$stage/gauges/"
sed 's/\r*$/\r/' packaging/panel.cfg > "$stage/panel.cfg"
sed 's/\r*$/\r/' packaging/README.txt > "$stage/README.txt"
if [ -e dist/gauges ]; then mv dist/gauges "$stage/previous-gauges"; fi
mv "$stage/gauges" dist/gauges
mv "$stage/panel.cfg" "$stage/README.txt" dist/
echo "build-gau.sh: $(ls dist/gauges | wc -l) gauges, panel.cfg and README.txt in dist/"
