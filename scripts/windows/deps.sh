#!/usr/bin/env bash
# Installs the mingw-w64 cross compiler and Wine, and builds the Windows program's libraries into
# a prefix outside the checkout: $QUILLBEND_WIN_DEPS, by default ~/.cache/quillbend-win-deps.
# The prefix is reused as long as the versions below and this script have not changed.
#
# Built from Debian's source packages with their Debian patches: SQLite (the amalgamation),
# PCRE2 with JIT, SQLiteCpp, and GoogleTest from the googletest package's sources. The
# header-only nlohmann/json, spdlog and fmt are copied from the Debian packages' headers.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

# Source versions. PCRE2 is pinned to the release the archive serves whole (the security
# archive's later revision comes without all of its files).
sqlite_version=3.40.1-2+deb12u2
pcre2_version=10.42-1
sqlitecpp_version=3.2.1-1

prefix=${QUILLBEND_WIN_DEPS:-$HOME/.cache/quillbend-win-deps}
triple=x86_64-w64-mingw32
jobs=${QUILLBEND_JOBS:-$(nproc 2>/dev/null || echo 2)}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

packages=(mingw-w64 wine64 dpkg-dev tcl cmake ninja-build googletest
          nlohmann-json3-dev libspdlog-dev libfmt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >&2
fi

header_versions=$(dpkg-query -W -f='${Package}=${Version} ' googletest nlohmann-json3-dev \
  libspdlog-dev libfmt-dev mingw-w64 g++-mingw-w64-x86-64-posix)
stamp="sqlite3=$sqlite_version pcre2=$pcre2_version sqlitecpp=$sqlitecpp_version $header_versions
$(sha256sum "$root/scripts/windows/deps.sh" | cut -d' ' -f1)"
if [ -f "$prefix/quillbend-deps.stamp" ] && [ "$(cat "$prefix/quillbend-deps.stamp")" = "$stamp" ]; then
  exit 0
fi

# Source packages need a deb-src entry: one beside each deb entry of the machine's own
# sources, naming the same archives.
if ! apt-get source --print-uris -qq "pcre2=$pcre2_version" >/dev/null 2>&1; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q '^Types:.*deb-src' "$f" && continue
    name=$(basename "$f" .sources)
    case "$name" in *-src) continue ;; esac
    grep -q 'debian' "$f" || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" | $sudo tee "/etc/apt/sources.list.d/$name-src.sources" >/dev/null
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/quillbend-src.list >/dev/null
  fi
  $sudo apt-get update -qq
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
cd "$work"
echo "Building the Windows libraries into $prefix" >&2
apt-get source -qq "sqlite3=$sqlite_version" "pcre2=$pcre2_version" "sqlitecpp=$sqlitecpp_version" \
  >/dev/null 2>&1 || apt-get source "sqlite3=$sqlite_version" "pcre2=$pcre2_version" \
  "sqlitecpp=$sqlitecpp_version" >&2

cross_cmake() {
  local src=$1 out=$2
  shift 2
  cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DQUILLBEND_WIN_DEPS="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$out" -j "$jobs" >/dev/null
  cmake --install "$out" >/dev/null
}

# SQLite: the amalgamation is generated on the build machine, then cross-compiled.
(
  cd sqlite3-*/
  mkdir bld && cd bld
  ../configure --disable-tcl >/dev/null
  make -j "$jobs" sqlite3.c >/dev/null
  $triple-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -c sqlite3.c -o sqlite3.o
  $triple-gcc-ar-posix rcs "$prefix/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h sqlite3ext.h "$prefix/include/"
)

cross_cmake pcre2-*/ pcre2-build -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
  -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF \
  -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF

cross_cmake sqlitecpp-*/ sqlitecpp-build -DSQLITECPP_INTERNAL_SQLITE=OFF \
  -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_BUILD_TESTS=OFF \
  -DSQLITECPP_BUILD_EXAMPLES=OFF -DSQLITE_ENABLE_COLUMN_METADATA=ON

cross_cmake /usr/src/googletest gtest-build -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# Header-only libraries, each with a small package configuration of its own.
cp -r /usr/include/nlohmann /usr/include/spdlog /usr/include/fmt "$prefix/include/"
header_package() {
  local name=$1 body=$2
  mkdir -p "$prefix/lib/cmake/$name"
  printf '%s\n' "get_filename_component(_prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../..\" ABSOLUTE)" \
    "$body" "unset(_prefix)" >"$prefix/lib/cmake/$name/${name}Config.cmake"
}
header_package nlohmann_json '
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include")
endif()'
header_package fmt '
foreach(_t fmt fmt-header-only)
  if(NOT TARGET fmt::${_t})
    add_library(fmt::${_t} INTERFACE IMPORTED)
    set_target_properties(fmt::${_t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include"
      INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
  endif()
endforeach()'
header_package spdlog '
foreach(_t spdlog spdlog_header_only)
  if(NOT TARGET spdlog::${_t})
    add_library(spdlog::${_t} INTERFACE IMPORTED)
    set_target_properties(spdlog::${_t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include"
      INTERFACE_COMPILE_DEFINITIONS "SPDLOG_FMT_EXTERNAL;FMT_HEADER_ONLY=1")
  endif()
endforeach()'

echo "$stamp" >"$prefix/quillbend-deps.stamp"
echo "Windows libraries ready in $prefix" >&2
