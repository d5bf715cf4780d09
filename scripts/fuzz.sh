#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a while.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]    (default 60 seconds, every target)
# Environment: FUZZ_JOBS targets at once (default 3). Each target starts from its seed corpus
# fuzz/corpus/<target>/ and keeps what it finds in build-fuzz/corpus/<target>/; a crashing
# input lands in build-fuzz/artifacts/<target>/ and is worth adding to the seed corpus with a
# unit test once fixed. Logs: build-fuzz/logs/<target>.log. Not part of the test suite.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-3}
build=build-fuzz
if ! command -v "${CXX:-clang++}" >/dev/null ||
   ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1; then
  echo "Fuzzing needs clang and libFuzzer: apt-get install clang libclang-rt-14-dev" >&2
  exit 1
fi

CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBEND_FUZZ=ON -DQUILLBEND_BUILD_TESTS=OFF \
  -DQUILLBEND_BUILD_BENCH=OFF -DQUILLBEND_LEAN_START=OFF >/dev/null || exit 1
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cc; do targets+=("$(basename "$src" .cc)"); done
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}" || exit 1

mkdir -p "$build/logs"
run_one() {
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target" "fuzz/corpus/$target"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" \
    "$build/corpus/$target" "fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1
  local status=$?
  local runs
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$build/logs/$target.log" |
         grep -Eo '[0-9]+$' | tail -n 1)
  if [ $status -eq 0 ]; then
    echo "$target: ${runs:-?} executions in ${seconds}s, nothing found"
  else
    echo "$target: FOUND a fault after ${runs:-?} executions (exit $status); see $build/logs/$target.log"
  fi
  return $status
}

failed=0
running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
