#!/usr/bin/env bash
# Runs every test of the build folder $1 (each may take $2 seconds, default 300) with ctest and
# ends with the plain "N passed, N failed" line; exits with ctest's status.
set -uo pipefail
build=$1
timeout=${2:-300}
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout "$timeout" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
rm -f "$log"
if [ -n "$summary" ]; then
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
  echo "$((total - failed)) passed, $failed failed"
fi
exit "$status"
