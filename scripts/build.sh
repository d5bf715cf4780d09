#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/. QUILLBEND_WERROR=ON in the
# environment turns warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLBEND_WERROR="${QUILLBEND_WERROR:-OFF}" >/dev/null
cmake --build build -j "$jobs"
