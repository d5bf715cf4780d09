# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX-thread compilers). The
# libraries are found only in the mingw sysroot and in the dependency prefix that
# scripts/windows/deps.sh builds; programs run under Debian's wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

if(DEFINED ENV{QUILLBEND_WIN_DEPS} AND NOT "$ENV{QUILLBEND_WIN_DEPS}" STREQUAL "")
  set(_deps "$ENV{QUILLBEND_WIN_DEPS}")
else()
  set(_deps "$ENV{HOME}/.cache/quillbend-win-deps")
endif()
set(QUILLBEND_WIN_DEPS "${_deps}" CACHE PATH
    "Prefix of the Windows libraries (scripts/windows/deps.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLBEND_WIN_DEPS)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
find_program(CMAKE_AR ${_triple}-gcc-ar-posix REQUIRED)
find_program(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix REQUIRED)
set(CMAKE_C_COMPILER_AR "${CMAKE_AR}")
set(CMAKE_CXX_COMPILER_AR "${CMAKE_AR}")
set(CMAKE_C_COMPILER_RANLIB "${CMAKE_RANLIB}")
set(CMAKE_CXX_COMPILER_RANLIB "${CMAKE_RANLIB}")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} "${QUILLBEND_WIN_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only the prefix's own package files.
set(ENV{PKG_CONFIG_LIBDIR} "${QUILLBEND_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Wine needs no mingw runtime DLL beside a statically linked program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Programs run under wine64 (not on PATH) through a wrapper; see the script.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
