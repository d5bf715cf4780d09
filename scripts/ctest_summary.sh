#!/usr/bin/env bash
# Runs every test of the build folder $1 (each may take $2 seconds, default 300) with ctest and
# ends with the plain "N passed, N failed" line, followed by ", N skipped" when tests were
# skipped (a skipped test is counted apart, not as passed); exits with ctest's status.
set -uo pipefail
build=$1
timeout=${2:-300}
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout "$timeout" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
# ctest names each test that did not run below its summary, skipped ones as "<n> - <name> (Skipped)".
skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log")
rm -f "$log"
if [ -n "$summary" ]; then
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
  line="$((total - failed - skipped)) passed, $failed failed"
  [ "$skipped" -eq 0 ] || line+=", $skipped skipped"
  echo "$line"
fi
exit "$status"
