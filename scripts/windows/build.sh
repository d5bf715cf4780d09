#!/usr/bin/env bash
# Cross-builds the Windows program (build-win/quillbend.exe) and its tests with mingw-w64,
# after scripts/windows/deps.sh has made sure of the compilers, Wine and the libraries.
# QUILLBEND_WERROR=ON in the environment turns warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/windows/deps.sh
# The program's icon is made from the window's logo by cmake/png_to_ico.py.
if ! command -v python3 >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3 >&2
fi
jobs=${QUILLBEND_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQUILLBEND_BUILD_BENCH=OFF \
  -DQUILLBEND_WERROR="${QUILLBEND_WERROR:-OFF}" >/dev/null
cmake --build build-win -j "$jobs"
