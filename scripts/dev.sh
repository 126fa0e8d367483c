#!/usr/bin/env bash
# The live panel for working on the gauges: `glidepanel serve --watch`, and
# beside it a loop that rebuilds the gauge plug-ins whenever a file under
# gauges/ or framework/ changes. make relinks only the modules whose sources
# changed, and the server reloads each one whose file it rewrites, so the page
# shows an edited gauge a second or two after the file is saved. A failed
# build leaves the last good plug-in running. Ctrl-C stops both.
#
#   scripts/dev.sh [BUILD] [-- SERVE OPTIONS...]   (./run.sh dev [SERVE OPTIONS...])
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [ $# -gt 0 ] && [ "$1" != -- ]; then build=$1; shift; fi
[ "${1:-}" = -- ] && shift

mapfile -t modules < <(sed -n 's/.*"module": "\([^"]*\)".*/\1/p' "$build/gauges.json")
[ ${#modules[@]} -gt 0 ] || { echo "dev: no gauge modules listed in $build/gauges.json: build first (scripts/build.sh $build)" >&2; exit 1; }

# Each save is taken after a fifth of a second of quiet, so that an editor
# writing several files (or a file in several steps) starts one build.
rebuild_on_change() {
  inotifywait -q -m -r -e close_write,moved_to,delete --format '%w%f' gauges framework |
    while read -r changed; do
      while read -r -t 0.2 _; do :; done
      echo "dev: $changed changed: rebuilding the gauges"
      if ! output=$(cmake --build "$build" --target "${modules[@]}" -j "$(nproc)" 2>&1); then
        grep -v '^\[' <<< "$output"
        echo "dev: the build failed: the last good plug-ins run on"
      fi
    done
}

# The loop runs in a process group of its own, ended whole (inotifywait, the
# loop, a build under way) when the server stops.
set -m
rebuild_on_change &
loop=$!
trap 'kill -- -"$loop" 2>/dev/null || true' EXIT
"$build/host/glidepanel" serve --watch "$@"
