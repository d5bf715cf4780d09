#!/usr/bin/env bash
# Formats every C++ source of the project with clang-format (.clang-format), or with --check
# only reports the files that are not formatted and fails when there are any.
set -uo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cc' '*.h' '*.cpp' '*.hpp')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
