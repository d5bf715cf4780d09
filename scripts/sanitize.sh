#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# and runs every test there; any finding fails its test. The last line is the plain
# "N passed, N failed" count.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
build=build-sanitize
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBEND_SANITIZE=ON \
  -DQUILLBEND_BUILD_BENCH=OFF -DQUILLBEND_WERROR="${QUILLBEND_WERROR:-OFF}" >/dev/null || exit 1
cmake --build "$build" -j "$jobs" || exit 1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
bash scripts/ctest_summary.sh "$build" 600
