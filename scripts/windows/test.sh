#!/usr/bin/env bash
# Builds the Windows program and runs its tests under wine64, in a Wine prefix of their own
# that is removed afterwards (a fresh prefix is a fresh Windows user). The last line is the
# plain "N passed, N failed" count of the test cases.
set -uo pipefail
cd "$(dirname "$0")/../.."
bash scripts/windows/build.sh || exit 1

# The program imports system DLLs only: everything else is linked in.
allowed='^(advapi32|bcrypt|kernel32|msvcrt|ole32|shell32|user32|winhttp|shlwapi|ws2_32)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p build-win/quillbend.exe | sed -n 's/^\s*DLL Name: //p')
bad=$(tr 'A-Z' 'a-z' <<<"$imports" | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
  echo "quillbend.exe imports DLLs that Windows does not ship: $bad" >&2
  exit 1
fi

export WINEPREFIX
WINEPREFIX=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# Windows, the tray and the foreground window need a display: an Xvfb of our own.
display_fifo=$(mktemp -u)
mkfifo "$display_fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number <"$display_fifo" || true
rm -f "$display_fifo"
export DISPLAY=":${display_number:-99}"
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w

log=$(mktemp)
jobs=${QUILLBEND_JOBS:-$(nproc 2>/dev/null || echo 2)}
ctest --test-dir build-win -V -j "$jobs" --timeout 600 >"$log" 2>&1
status=$?
grep -E '^[0-9]+/[0-9]+ Test|tests passed|FAILED|^\s*[0-9]+: \[  FAILED  \]' "$log"
[ "$status" -eq 0 ] || tail -n 200 "$log"
passed=$(grep -Eo '\[  PASSED  \] [0-9]+ test' "$log" | awk '{s+=$4} END {print s+0}')
failed=$(grep -Eo '\[  FAILED  \] [0-9]+ test' "$log" | awk '{s+=$4} END {print s+0}')
rm -f "$log"
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
echo "$passed passed, $failed failed"
exit "$status"
