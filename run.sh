#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build >/dev/null
# With no arguments: the main job, a flight through the default panel into
# out/. `./run.sh dev [SERVE OPTIONS...]`: the live panel, reloading each gauge
# as its sources change (scripts/dev.sh). Otherwise the arguments go to
# glidepanel (e.g. ./run.sh render -o p.png).
[ $# -eq 0 ] && set -- fly
if [ "$1" = dev ]; then
  shift
  exec scripts/dev.sh build -- "$@"
fi
exec build/host/glidepanel "$@"
