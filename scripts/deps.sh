#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are missing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  # libraries
  libsqlite3-dev libsqlitecpp-dev libpcre2-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libssl-dev libcurl4-openssl-dev libsystemd-dev libxcb1-dev
  # the window: Qt 6 Quick with Quick Controls (Material), its QML modules, GL, icons and font
  qt6-base-dev qt6-declarative-dev qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtquick-window
  qml6-module-qtqml-workerscript qml6-module-qt5compat-graphicaleffects qml6-module-qttest
  libgl1-mesa-dri fonts-material-design-icons-iconfont fonts-inter
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev dbus xvfb openssl
  # the window's end-to-end tests: typing into it, and its screenshots as PNG files
  xdotool zlib1g-dev
  # the desktop's own tools, which the registration tests drive: xdg-mime and xdg-open,
  # update-desktop-database and desktop-file-validate, gio
  xdg-utils desktop-file-utils libglib2.0-bin
  # source checks
  clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
