# cmake -DPROGRAM=<path> -DSOURCE_DIR=<src> -P CheckNoQt.cmake
# Fails when the windowless program loads a Qt library, or when a layer outside src/ui includes
# a Qt header: clicked links and the browser extension must never pay for Qt. Nor may it load
# sd-bus, xcb or libcrypto at its start: those are loaded when a run finds a session bus or a
# display, or first computes a digest.
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE libs RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed (${rc})")
endif()
if(libs MATCHES "libQt[^\n]*")
  message(FATAL_ERROR "${PROGRAM} loads Qt: ${CMAKE_MATCH_0}")
endif()
if(libs MATCHES "lib(systemd|xcb|crypto)[^\n]*")
  message(FATAL_ERROR "${PROGRAM} loads ${CMAKE_MATCH_0} at its start")
endif()
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cc")
list(FILTER sources EXCLUDE REGEX "^${SOURCE_DIR}/ui/")
foreach(source ${sources})
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Z]|Qt)")
  if(includes)
    message(FATAL_ERROR "${source} includes Qt outside src/ui: ${includes}")
  endif()
endforeach()
message(STATUS "${PROGRAM} links no Qt; ${SOURCE_DIR} includes Qt only below ui/")
