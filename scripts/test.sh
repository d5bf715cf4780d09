#!/usr/bin/env bash
# Builds everything and runs every test. The last line is the plain "N passed, N failed" count.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
rm -f "$log"
if [ -n "$summary" ]; then
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
  echo "$((total - failed)) passed, $failed failed"
fi
exit "$status"
