#!/usr/bin/env bash
# Instructions per matching call, counted by callgrind (repeatable where timings are not).
# Usage: bench/callgrind_match.sh [build dir] [case ...]
# A case is a url_match_bench benchmark name without "BM_", e.g. MatchCold/1000.
set -euo pipefail
build=${1:-build}
shift || true
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=(MatchCold/100 MatchCold/1000 MatchWarm/100 MatchWarm/1000 MatchSecondUse/100
         MatchColdTenthRule/100 MatchColdTenthRule/10000 MatchWarmTenthRule/10000)
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-28s %16s\n' case "Ir per match"
for c in "${cases[@]}"; do
  file="$out/${c//\//_}.out"
  # --benchmark_min_time=0 runs the timed loop once.
  report=$(valgrind --tool=callgrind --callgrind-out-file="$file" \
             --toggle-collect='*MatchOnce*' "$build/bench/url_match_bench" \
             --benchmark_filter="^BM_${c}\$" --benchmark_min_time=0 \
             --benchmark_format=csv 2>/dev/null)
  iterations=$(printf '%s\n' "$report" | awk -F, -v n="\"BM_${c}\"" '$1 == n { print $2 }')
  total=$(callgrind_annotate "$file" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  printf '%-28s %16s\n' "$c" "$(( total / iterations ))"
done
