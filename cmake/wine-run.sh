#!/bin/sh
# Runs a Windows program under Debian's wine64 (the emulator of the mingw-w64 toolchain file)
# with its output going through a file. Wine's background processes (its server and the
# services it starts) inherit the standard handles of the program that started them and keep
# them open after it ends: a pipe of the caller's (ctest's) would keep the caller waiting.
out=$(mktemp) || exit 1
/usr/lib/wine/wine64 "$@" >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit "$status"
