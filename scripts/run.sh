#!/usr/bin/env bash
# Builds the program and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
exec ./build/quillbend "$@"
