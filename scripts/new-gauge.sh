#!/usr/bin/env bash
# Makes a new gauge that builds and runs at once:
#
#   scripts/new-gauge.sh MODULE "Gauge Name" [--from needle|slider|switch]
#
# needle (the default): a needle bound to the airspeed (variable 61) by a table;
# slider: a marker sliding with the slip (variable 69); switch: a plate whose
# mouse area sends the panel-lights key event. It writes gauges/<module in
# lower case>/ (the module's records and routines, its resource script and its
# test script), the module's artwork (tools/artwork/<folder>.cpp, painted into
# resources/MODULE/ with the 2x and 3x sets), the add_gauge_module line in
# gauges/CMakeLists.txt and the gauge's line in packaging/panel.cfg and
# packaging/README.txt. CONTRIBUTING.md, "Writing a gauge", goes on from there.
#
# Everything is checked before anything is written; the files are made in a
# temporary folder and moved into place at the end, and if painting the
# artwork fails everything written is taken back. A refusal is one line and
# exit code 1, with the tree unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
templates=scripts/new-gauge

fail() {
  echo "new-gauge.sh: $*" >&2
  exit 1
}

[ $# -ge 2 ] || fail 'usage: scripts/new-gauge.sh MODULE "Gauge Name" [--from needle|slider|switch]'
module=$1
gauge=$2
shift 2
kind=needle
while [ $# -gt 0 ]; do
  case $1 in
    --from) [ $# -ge 2 ] || fail "--from needs needle, slider or switch"; kind=$2; shift 2 ;;
    *) fail "unknown argument '$1'" ;;
  esac
done

# The module name becomes a file name on Windows (MODULE.gau), a C++
# identifier in the artwork and a folder name: a plain identifier, and not a
# device name Windows reserves.
[[ $kind =~ ^(needle|slider|switch)$ ]] || fail "--from '$kind': the templates are needle, slider and switch"
[[ $module =~ ^[A-Za-z][A-Za-z0-9_]{0,31}$ ]] ||
  fail "module name '$module': a letter, then letters, digits or _, 32 characters at most"
[[ ${module^^} =~ ^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$ ]] && fail "module name '$module' is a device name on Windows"
# The gauge name goes into C++ and CMake strings and a panel.cfg line, where
# "!" and "," delimit it and "//" and ";" start comments.
[[ $gauge =~ ^[A-Za-z0-9()._+:-]([A-Za-z0-9\ ()._+:-]{0,38}[A-Za-z0-9()._+:-])?$ ]] ||
  fail "gauge name '$gauge': 1 to 40 letters, digits, blanks and ( ) . _ + : -, not beginning or ending with a blank"
folder=${module,,}
# Windows does not tell Quorin.gau from quorin.gau: a name is taken in any case.
if grep -qiE "^[[:space:]]*add_gauge_module\([[:space:]]*${module}[[:space:]]" gauges/CMakeLists.txt; then
  fail "module $module is already in gauges/CMakeLists.txt"
fi
for path in "gauges/$folder" "tools/artwork/$folder.cpp" "resources/$module"; do
  [ ! -e "$path" ] || fail "$path already exists"
done
for dir in resources/*/; do
  [ "${dir,,}" != "resources/${folder}/" ] || fail "${dir%/} already exists"
done

stage=$(mktemp -d "${TMPDIR:-/tmp}/new-gauge.XXXXXX")
written=()
restore=()
undo() {
  local path
  for path in "${written[@]}"; do rm -rf "$root/$path"; done
  for path in "${restore[@]}"; do cp "$stage/original/$path" "$root/$path"; done
}
trap 'rm -rf "$stage"' EXIT
trap 'echo "new-gauge.sh: stopped; nothing was changed" >&2; undo; exit 1' ERR INT TERM

# Writes template $1 to $2 in the stage, with the names filled in.
fill() {
  MODULE=$module GAUGE=$gauge FOLDER=$folder python3 -c '
import os, sys
text = open(sys.argv[1], encoding="utf-8").read()
for key in ("MODULE", "GAUGE", "FOLDER"):
    text = text.replace("@" + key + "@", os.environ[key])
open(sys.argv[2], "w", encoding="utf-8").write(text)' "$templates/$1" "$2"
}

mkdir -p "$stage/new/gauges/$folder" "$stage/new/tools/artwork" "$stage/original/gauges" "$stage/original/packaging"
fill "$kind.cpp" "$stage/new/gauges/$folder/$folder.cpp"
fill "$kind.script" "$stage/new/gauges/$folder/$folder.script"
fill "$kind.artwork.cpp" "$stage/new/tools/artwork/$folder.cpp"
fill "$kind.rc" "$stage/new/gauges/$folder/$module.rc"

case $kind in
  needle) variables=" VARIABLES 61"; width=60 ;;
  slider) variables=" VARIABLES 69"; width=60 ;;
  switch) variables=""; width=20 ;;
esac

# The list, the shipped panel and the text that quotes it, each copied and
# changed in the stage.
for path in gauges/CMakeLists.txt packaging/panel.cfg packaging/README.txt; do
  cp "$path" "$stage/original/$path"
done
printf 'add_gauge_module(%s %s/%s.cpp RESOURCES %s/%s.rc\n  GAUGE "%s" WIDTH %s%s TEST %s/%s.script)\n' \
  "$module" "$folder" "$folder" "$folder" "$module" "$gauge" "$width" "$variables" "$folder" "$folder" \
  | cat gauges/CMakeLists.txt - > "$stage/CMakeLists.txt"
python3 "$templates/add_to_package.py" packaging/panel.cfg packaging/README.txt "$module" "$gauge" "$width" \
  "$stage/panel.cfg" "$stage/README.txt"

# Into place: the new files first, then the changed ones.
for path in "gauges/$folder" "tools/artwork/$folder.cpp"; do
  written+=("$path")
  mv "$stage/new/$path" "$path"
done
restore=(gauges/CMakeLists.txt packaging/panel.cfg packaging/README.txt)
cp "$stage/CMakeLists.txt" gauges/CMakeLists.txt
cp "$stage/panel.cfg" packaging/panel.cfg
cp "$stage/README.txt" packaging/README.txt

# The pictures: the artwork tool, built on its own in build-artwork/ (as
# scripts/artwork.sh does when the whole tree does not configure), paints the
# new module's only, into the stage, and they are moved into place whole.
written+=("resources/$module")
cmake -S tools/artwork -B build-artwork -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$stage/artwork.log" 2>&1 &&
  cmake --build build-artwork -j "$(nproc)" >> "$stage/artwork.log" 2>&1 &&
  build-artwork/artwork --out "$stage/resources" --only "$module" >> "$stage/artwork.log" 2>&1 ||
  { cat "$stage/artwork.log" >&2; false; }
mv "$stage/resources/$module" "resources/$module"

trap - ERR INT TERM
cat <<DONE
new-gauge.sh: made $module ("$gauge", from the $kind template):
  gauges/$folder/$folder.cpp       the records and routines
  gauges/$folder/$module.rc        the Windows resource script
  gauges/$folder/$folder.script    its test (CTest: gauge.$module)
  tools/artwork/$folder.cpp        its pictures, painted into resources/$module/
  gauges/CMakeLists.txt, packaging/panel.cfg, packaging/README.txt: its lines
Next: cmake -S . -B build && cmake --build build --target $module
      ctest --test-dir build -R '^gauge\\.$module\$'   (CONTRIBUTING.md, Writing a gauge)
DONE
