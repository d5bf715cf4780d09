# quillbend_layer(NAME DIR [EXCLUDE_REGEX...]) builds one layer library from every source below
# DIR, leaving out the folders of the other platform and paths matching the extra regexes (a
# sub-folder that is a library of its own).
function(quillbend_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cc" "${dir}/*.h")
  list(FILTER srcs EXCLUDE REGEX "/${QUILLBEND_OTHER_PLATFORM_DIR}/")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cc$")
  foreach(excluded ${ARGN})
    list(FILTER srcs EXCLUDE REGEX "${excluded}")
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(quillbend_layer name dir)
  quillbend_sources(srcs "${dir}" ${ARGN})
  if(NOT srcs MATCHES "\\.cc")
    # A layer that has no sources yet still links.
    set(empty "${PROJECT_BINARY_DIR}/generated/${name}_empty.cc")
    file(WRITE "${empty}" "")
    list(APPEND srcs "${empty}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${QUILLBEND_WARNINGS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON LINKER_LANGUAGE CXX)
endfunction()

# quillbend_test(NAME DIR LIBS...) builds one GoogleTest program from every *_test.cc below DIR.
function(quillbend_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cc")
  list(FILTER srcs EXCLUDE REGEX "/${QUILLBEND_OTHER_PLATFORM_DIR}/")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${QUILLBEND_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  # Cases are named by their suites' name generators; their values are not part of the name.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QUILLBEND_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
