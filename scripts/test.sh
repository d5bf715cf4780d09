#!/usr/bin/env bash
# Builds everything and runs every test. The last line is the plain "N passed, N failed" count.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh || exit 1
bash scripts/ctest_summary.sh build 300
