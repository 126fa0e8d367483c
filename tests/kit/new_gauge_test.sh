#!/usr/bin/env bash
# The gauge developer's kit, end to end, in a copy of the tree (the tracked
# and untracked files of SOURCE, committed afresh so that `git status` shows
# what a command changed):
#   - scripts/new-gauge.sh refuses bad names and taken ones, each with one
#     line and exit 1, and changes nothing when it refuses;
#   - CONTRIBUTING.md's "Writing a gauge", every ```sh block in order: a
#     needle gauge made, built, its test run, a script traced, the .gau built
#     and checked, and its trace under emulation equal to the .so's;
#   - a slider and a switch gauge beside it in the same build: their tests
#     pass and their .gau traces equal their .so traces.
# The copy's gauges are built there; the host is not built again: the
# copy's build runs scripts through GLIDEPANEL (this build's program, from
# the same sources), whose --gau needs SOURCE/build-i386's 32-bit host, which
# is built here if it is not yet.
#
# Usage: new_gauge_test.sh SOURCE GLIDEPANEL WORKDIR
set -euo pipefail
source_dir=$1
glidepanel=$2
work=$3
rm -rf "$work"
mkdir -p "$work/repo"
copy=$work/repo
started=$SECONDS

step() { echo "--- $* ($((SECONDS - started)) s)"; }

step "copying the tree"
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  tar -C "$source_dir" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$copy" -xf -
mkdir -p "$copy/gauges/leftover"
echo "a folder left behind" > "$copy/gauges/leftover/notes.txt"
git -C "$copy" init -q
git -C "$copy" add -A
git -C "$copy" -c user.name=kit -c user.email=kit@localhost commit -qm "the tree under test"
cd "$copy"

step "refusals"
long_module=M$(printf 'a%.0s' {1..32})
long_name=$(printf 'n%.0s' {1..41})
# module, gauge name, template, what the message must say
refusals=(
  "Quorin|Any Name|needle|already in gauges/CMakeLists.txt"
  "quorin|Any Name|needle|already in gauges/CMakeLists.txt"
  "Leftover|Any Name|needle|gauges/leftover already exists"
  "9lives|Any Name|needle|module name '9lives'"
  "Bad-Name|Any Name|needle|module name 'Bad-Name'"
  "../evil|Any Name|needle|module name '../evil'"
  "$long_module|Any Name|needle|32 characters at most"
  "|Any Name|needle|module name ''"
  "Con|Any Name|needle|device name on Windows"
  "Fresh|Say \"hi\"|needle|gauge name"
  "Fresh|Comma, here|needle|gauge name"
  "Fresh|Bang!Bang|needle|gauge name"
  "Fresh|Semi;colon|needle|gauge name"
  "Fresh|Back\\slash|needle|gauge name"
  "Fresh|Dollar \${x}|needle|gauge name"
  "Fresh| Leading|needle|gauge name"
  "Fresh|Trailing |needle|gauge name"
  "Fresh||needle|gauge name"
  "Fresh|$long_name|needle|gauge name"
  "Fresh|Any Name|dial|the templates are needle, slider and switch"
)
before=$(git status --porcelain --untracked-files=all)
failed=0
for row in "${refusals[@]}"; do
  IFS='|' read -r module name kind message <<< "$row"
  if out=$(scripts/new-gauge.sh "$module" "$name" --from "$kind" 2>&1); then
    echo "FAIL: new-gauge.sh accepted '$module' '$name' --from $kind"; failed=1
  elif [[ $out != *"$message"* || $(wc -l <<< "$out") -ne 1 ]]; then
    echo "FAIL: '$module' '$name' --from $kind: said '$out', wanted one line with '$message'"; failed=1
  fi
  if [ "$(git status --porcelain --untracked-files=all)" != "$before" ]; then
    echo "FAIL: refusing '$module' '$name' changed the tree:"; git status --porcelain; failed=1
    git checkout -q -- . && git clean -qfd
  fi
done
out=$(scripts/new-gauge.sh Fresh 2>&1) && { echo "FAIL: a module without a gauge name was accepted"; failed=1; }
out=$(printf 'x\ny' | xargs -0 scripts/new-gauge.sh Fresh 2>&1) && { echo "FAIL: a gauge name of two lines was accepted"; failed=1; }
[ "$(git status --porcelain --untracked-files=all)" = "$before" ] || { echo "FAIL: a refusal changed the tree"; failed=1; }
[ $failed -eq 0 ] || exit 1

step "a slider and a switch gauge beside the chapter's needle"
scripts/new-gauge.sh Sladi "Sladi Slip" --from slider > /dev/null
scripts/new-gauge.sh Swat "Swat Lights" --from switch > /dev/null
scripts/new-gauge.sh Sladi "Again" --from slider > /dev/null 2>&1 && { echo "FAIL: Sladi made twice"; exit 1; }

step "the build, with this build's host standing in for the copy's"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIDEPANEL_SCRIPT_HOST="$glidepanel" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
ln -sf "$glidepanel" build/host/glidepanel
if [ ! -x "$source_dir/build-i386/host/glidepanel32" ]; then
  step "the 32-bit host, in $source_dir/build-i386"
  cmake -S "$source_dir" -B "$source_dir/build-i386" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake > "$work/i386.log" 2>&1 &&
    cmake --build "$source_dir/build-i386" --target glidepanel32 -j "$(nproc)" >> "$work/i386.log" 2>&1 ||
    { cat "$work/i386.log"; exit 1; }
fi

step "CONTRIBUTING.md, Writing a gauge: every sh block"
python3 "$source_dir/tests/kit/chapter_blocks.py" CONTRIBUTING.md "Writing a gauge" > "$work/chapter.sh"
(cd "$copy" && bash -euo pipefail "$work/chapter.sh") > "$work/chapter.log" 2>&1 || { cat "$work/chapter.log"; exit 1; }

step "the slider and the switch: built, tested, and the same under emulation"
cmake --build build --target Sladi Swat -j "$(nproc)" > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
ctest --test-dir build -R '^gauge\.(Fenrik|Sladi|Swat)$' --output-on-failure --no-tests=error
for module in Sladi Swat; do
  script=gauges/${module,,}/${module,,}.script
  grep -v '^# expect' "$script" > "$work/$module.script"
  build/host/glidepanel script "$work/$module.script" --plugins build/gauges --resources resources \
    --trace "$work/$module.so.jsonl" > /dev/null
  build/host/glidepanel script "$work/$module.script" --gau --plugins dist/gauges \
    --trace "$work/$module.gau.jsonl" > /dev/null
  cmp "$work/$module.so.jsonl" "$work/$module.gau.jsonl"
done
step "done"
