#!/usr/bin/env bash
# fuzz/run.sh SECONDS [NAME...]
#
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of their own (build-fuzz, or $RAVO_FUZZ_BUILD), fuzzes every target (or the
# named ones) for SECONDS each, one after the other, and merges the inputs that reach new code
# into fuzz/corpus/<name>/ (libFuzzer's -merge=1 keeps only those).
#
# A crash or a failed check leaves its input in build-fuzz/artifacts/<name>/ and makes the script
# exit 1 once every target has had its turn; fix it and commit the input to the corpus, so that
# ctest replays it from then on.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ || $1 -eq 0 ]]; then
  echo "usage: fuzz/run.sh SECONDS [NAME...]" >&2
  exit 2
fi
seconds=$1
shift

src=$(cd "$(dirname "$0")/.." && pwd)
build=${RAVO_FUZZ_BUILD:-$src/build-fuzz}
corpora=$src/fuzz/corpus

if [[ $# -gt 0 ]]; then
  names=("$@")
else
  names=()
  for dir in "$corpora"/*/; do
    names+=("$(basename "$dir")")
  done
fi

targets=()
for name in "${names[@]}"; do
  if [[ ! -d $corpora/$name ]]; then
    echo "fuzz/run.sh: no fuzz target $name (no folder $corpora/$name)" >&2
    exit 2
  fi
  targets+=("ravo_fuzz_$name")
done

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DRAVO_SANITIZE=ON -DRAVO_LIBFUZZER=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for name in "${names[@]}"; do
  work=$build/work/$name
  artifacts=$build/artifacts/$name
  rm -rf "$work"
  mkdir -p "$work/new" "$artifacts"
  log=$work/fuzz.log
  echo "== $name: fuzzing for ${seconds}s"
  # New inputs go to a scratch folder first; the committed corpus only seeds the run.
  status=0
  "$build/bin/ravo_fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work/new" "$corpora/$name" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [[ $status -ne 0 ]]; then
    failed+=("$name")
    echo "== $name: FAILED after ${runs:-?} executions (exit $status); input and log:"
    ls "$artifacts"
    echo "   $log"
    grep -m 5 -E '^(==[0-9]+==ERROR|SUMMARY|.*fuzz check failed|.*runtime error)' "$log" || true
    continue
  fi
  before=$(find "$corpora/$name" -type f | wc -l)
  "$build/bin/ravo_fuzz_$name" -merge=1 "$corpora/$name" "$work/new" >>"$log" 2>&1
  after=$(find "$corpora/$name" -type f | wc -l)
  echo "== $name: ${runs:-?} executions, no finding, $((after - before)) new corpus inputs"
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "findings in: ${failed[*]}" >&2
  exit 1
fi
