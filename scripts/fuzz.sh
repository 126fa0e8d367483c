#!/usr/bin/env bash
# Fuzzes every harness in tests/fuzz/ (or the ones named) for SECONDS each
# (default 600), one after another: builds them with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, merges the inputs that reach new
# code into tests/fuzz/corpus/<harness>/ and copies every crash, leak, timeout
# or memory blow-up into tests/fuzz/reproducers/<harness>/. Prints executions
# and findings per harness at the end. Run it niced on a shared machine:
#   nice -n 10 scripts/fuzz.sh 600
#   nice -n 10 scripts/fuzz.sh 60 png script
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-600}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(bmp png panel_config script flight_csv live_packets sim_packets api)

scripts/install-deps.sh clang libclang-rt-dev llvm

build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIDEPANEL_FUZZ=ON \
  -DGLIDEPANEL_BUILD_TESTS=OFF > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j 2 --target "${harnesses[@]/#/fuzz_}"

summary=()
for harness in "${harnesses[@]}"; do
  corpus=$root/tests/fuzz/corpus/$harness
  reproducers=$root/tests/fuzz/reproducers/$harness
  run=$build/runs/$harness
  rm -rf "$run"
  mkdir -p "$run/new" "$run/artifacts" "$corpus" "$reproducers"
  echo "== $harness: fuzzing for $seconds s"
  # Paths are absolute: the script harness works inside a scratch folder.
  "$build/tests/fuzz/fuzz_$harness" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$run/artifacts/" "$run/new" "$corpus" > "$run/log" 2>&1 || true
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -1)
  if [ -z "$executions" ]; then
    executions=$(grep -o '^#[0-9]*' "$run/log" | tail -1 | tr -d '#')
  fi
  before=$(find "$corpus" -type f ! -name '.*' | wc -l)
  "$build/tests/fuzz/fuzz_$harness" -merge=1 -timeout=10 "$corpus" "$run/new" > "$run/merge.log" 2>&1 || true
  added=$(( $(find "$corpus" -type f ! -name '.*' | wc -l) - before ))
  findings=0
  for artifact in "$run"/artifacts/*; do
    [ -e "$artifact" ] || continue
    cp "$artifact" "$reproducers/"
    findings=$((findings + 1))
    echo "   finding: $reproducers/$(basename "$artifact")"
  done
  [ "$findings" -gt 0 ] && grep -m1 -A12 'ERROR\|==ERROR\|runtime error\|deadly signal' "$run/log" || true
  summary+=("$(printf '%-13s %12s executions  %3s new corpus inputs  %s findings' "$harness" "${executions:-?}" "$added" "$findings")")
done

echo
echo "Per harness (logs in build-fuzz/runs/<harness>/log):"
printf '%s\n' "${summary[@]}"
