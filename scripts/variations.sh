#!/usr/bin/env bash
# Runs the test command (scripts/test.sh) under the variations of a developer's own machine, each
# from a fresh copy of this checkout (its files as they are now, not only what is committed):
#   root        as root
#   user        as a user without root, in that user's own copy
#   desktop     in a desktop session's environment: a live display and session bus, GNOME as
#               the desktop, a Wayland display that is gone, a home whose mimeapps.list and
#               entries name the installed browsers, and Qt scaled by 2
#   german      with LANGUAGE=de_DE:de and LANG=de_DE.UTF-8
#   odd-path    from a folder whose path holds a blank and non-ASCII letters
#   two-copies  from two copies at once
#   e2e-repeat  ctest -R E2e --repeat until-fail:3 -j8 while every core is kept busy
# First it installs what a developer's desktop has and a bare machine lacks: Firefox ESR and
# Chromium (with their entries in /usr/share/applications), a German locale, and a user to run
# as (the last two only for their variations). So it needs root and changes the machine: CI does
# not run it.
#
#   bash scripts/variations.sh [VARIATION...]    # default: all, in the order above
#
# The builds and test runs use as many jobs as nproc reports; `taskset -c 0-2 bash ...` keeps
# them to three cores.
# Logs go to $QUILLBEND_VARIATIONS_DIR (default: a new folder under /tmp), one per run, beside
# the copies. The last lines name each run with its closing count; the exit status is 0 only
# when every run passed.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
all=(root user desktop german odd-path two-copies e2e-repeat)
chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${all[@]}")
for v in "${chosen[@]}"; do
  [[ " ${all[*]} " == *" $v "* ]] || { echo "unknown variation: $v (one of: ${all[*]})" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "run this as root: it installs packages and adds a user" >&2; exit 2; }

work=${QUILLBEND_VARIATIONS_DIR:-$(mktemp -d /tmp/quillbend-variations-XXXXXX)}
mkdir -p "$work"
chmod 755 "$work"
user=quillbend-dev
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# --- What a developer's machine has -------------------------------------------------------
bash "$repo/scripts/deps.sh" || exit 1
missing=()
for p in firefox-esr chromium locales; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" || exit 1
fi
if [[ " ${chosen[*]} " == *" german "* ]] && ! locale -a | grep -qiE '^de_DE\.utf-?8$'; then
  sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null || exit 1
fi
if [[ " ${chosen[*]} " == *" user "* ]] && ! id "$user" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$user" || exit 1
fi

# Compiles are shared between the copies through ccache where it is installed.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_NOHASHDIR=1
fi

# copy DEST: the checkout's files (tracked ones and new ones not ignored) into DEST.
copy() {
  mkdir -p "$1"
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$1"
}

# The closing "N passed, N failed[, N skipped]" line of a log.
closing() { grep -E '^[0-9]+ passed, [0-9]+ failed' "$1" | tail -n 1; }

results=()
# note NAME STATUS LOG
note() {
  local verdict=passed
  [ "$2" -eq 0 ] || verdict="FAILED (status $2)"
  results+=("$1: $verdict; $(closing "$3") ($3)")
  echo "== $1: $verdict"
}

# run NAME DIR [env assignments...]: scripts/test.sh in a fresh copy at DIR, as root.
run() {
  local name=$1 dir=$2
  shift 2
  copy "$dir"
  echo "== $name: $dir"
  (cd "$dir" && CCACHE_BASEDIR="$dir" env "$@" bash scripts/test.sh) >"$work/$name.log" 2>&1
  note "$name" $? "$work/$name.log"
}

# A display and a session bus of the desktop's; their pids are ended at exit.
start_session() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1920x1080x24 3>"$fifo" >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 30 session_display <"$fifo"
  rm -f "$fifo"
  session_bus_file=$(mktemp)
  dbus-daemon --session --nofork --print-address=1 >"$session_bus_file" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$session_bus_file" ] && break; sleep 0.1; done
  session_bus=$(head -n 1 "$session_bus_file")
}

# A user's home on a GNOME desktop with both browsers installed: Firefox ESR chosen as the web
# browser, Chromium associated too, and an entry of the user's own for https links.
make_desktop_home() {
  local home=$1
  mkdir -p "$home/.config" "$home/.local/share/applications" "$home/.cache" "$home/runtime"
  chmod 700 "$home/runtime"
  cat >"$home/.config/mimeapps.list" <<'LIST'
[Default Applications]
text/html=firefox-esr.desktop
x-scheme-handler/http=firefox-esr.desktop
x-scheme-handler/https=firefox-esr.desktop

[Added Associations]
x-scheme-handler/https=chromium.desktop;firefox-esr.desktop;userlinks.desktop;
LIST
  cp "$home/.config/mimeapps.list" "$home/.config/gnome-mimeapps.list"
  cat >"$home/.local/share/applications/userlinks.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=User's Links
Exec=/bin/true %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
ENTRY
}

for v in "${chosen[@]}"; do
  case $v in
    root) run root "$work/root/quillbend" ;;
    user)
      dir=/home/$user/quillbend-variations/quillbend
      rm -rf "$dir"
      copy "$dir"
      chown -R "$user:" "/home/$user/quillbend-variations"
      echo "== user: $dir"
      (cd "$dir" && runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" \
        LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TERM=dumb \
        CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-}" \
        CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-}" \
        CCACHE_BASEDIR="$dir" CCACHE_NOHASHDIR=1 bash scripts/test.sh) >"$work/user.log" 2>&1
      note user $? "$work/user.log"
      ;;
    desktop)
      start_session
      home=$work/desktop-home
      make_desktop_home "$home"
      run desktop "$work/desktop/quillbend" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
        XDG_CONFIG_DIRS=/etc/xdg/xdg-gnome:/etc/xdg XDG_DATA_DIRS=/usr/local/share:/usr/share \
        XDG_RUNTIME_DIR="$home/runtime" XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome \
        XDG_SESSION_TYPE=x11 DESKTOP_SESSION=gnome GNOME_DESKTOP_SESSION_ID=this-is-deprecated \
        DISPLAY=":$session_display" DBUS_SESSION_BUS_ADDRESS="$session_bus" \
        WAYLAND_DISPLAY=wayland-gone QT_SCALE_FACTOR=2 BROWSER=firefox-esr
      ;;
    german)
      run german "$work/german/quillbend" LANGUAGE=de_DE:de LANG=de_DE.UTF-8 LC_ALL=
      ;;
    odd-path) run odd-path "$work/Quill Bend – Prüfung äöü/quillbend" ;;
    two-copies)
      for n in 1 2; do copy "$work/copy-$n/quillbend"; done
      echo "== two-copies: $work/copy-1/quillbend and $work/copy-2/quillbend at once"
      both=()
      for n in 1 2; do
        (cd "$work/copy-$n/quillbend" && CCACHE_BASEDIR="$PWD" bash scripts/test.sh) \
          >"$work/copy-$n.log" 2>&1 &
        both+=($!)
      done
      for n in 1 2; do
        wait "${both[$((n - 1))]}"
        note "two-copies ($n)" $? "$work/copy-$n.log"
      done
      ;;
    e2e-repeat)
      dir=$work/e2e/quillbend
      copy "$dir"
      echo "== e2e-repeat: $dir"
      (cd "$dir" && CCACHE_BASEDIR="$dir" bash scripts/build.sh) >"$work/e2e-repeat.log" 2>&1
      status=$?
      if [ "$status" -eq 0 ]; then
        busy=()
        for _ in $(seq "$(nproc)"); do
          (while :; do :; done) &
          busy+=($!)
          pids+=($!)
        done
        ctest --test-dir "$dir/build" -R E2e --repeat until-fail:3 -j8 --timeout 300 \
          --output-on-failure >>"$work/e2e-repeat.log" 2>&1
        status=$?
        for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
      fi
      note e2e-repeat "$status" "$work/e2e-repeat.log"
      ;;
  esac
done

echo
echo "Variations (logs in $work):"
failed=0
for line in "${results[@]}"; do
  echo "  $line"
  [[ $line == *": passed;"* ]] || failed=1
done
exit "$failed"
