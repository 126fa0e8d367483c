#!/usr/bin/env bash
# Builds the artwork tool and repaints every gauge bitmap under resources/ and
# the panel backgrounds, each with its sharper sets in 2x/ and 3x/ beside it.
# Extra arguments go to the tool, e.g. `scripts/artwork.sh --preview /tmp/art --zoom 3`.
set -euo pipefail
cd "$(dirname "$0")/.."
if cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.configure.log 2>&1; then
  cmake --build build --target artwork -j "$(nproc)"
  tool=build/tools/artwork/artwork
else
  # The tool needs nothing from the rest of the tree, so a tree that does not
  # configure as a whole still gets its pictures.
  echo "artwork.sh: the project does not configure (see build.configure.log); building the tool on its own" >&2
  cmake -S tools/artwork -B build-artwork -DCMAKE_BUILD_TYPE=RelWithDebInfo > build-artwork.configure.log 2>&1 \
    || { cat build-artwork.configure.log; exit 1; }
  cmake --build build-artwork -j "$(nproc)"
  tool=build-artwork/artwork
fi
"$tool" --out resources "$@"
