# quillbend_layer(NAME DIR [EXCLUDE_REGEX...]) builds one layer library from every source below
# DIR, leaving out the folders of the other platform and paths matching the extra regexes (a
# sub-folder that is a library of its own).
# quillbend_for_this_platform(VAR) drops from the list VAR the files in a folder of the other
# platform, looking only at the path below the source tree.
function(quillbend_for_this_platform var)
  set(kept)
  foreach(f ${${var}})
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${f}")
    if(NOT rel MATCHES "(^|/)${QUILLBEND_OTHER_PLATFORM_DIR}/")
      list(APPEND kept "${f}")
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

function(quillbend_sources out dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cc" "${dir}/*.h")
  quillbend_for_this_platform(srcs)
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
  quillbend_for_this_platform(srcs)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${QUILLBEND_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator every start costs: the whole program is one test.
    # ${name}_LINUX_ONLY: cases that need what only Linux has, left out on Windows.
    # ${name}_OWN_PROCESS: suites that need a process of their own (a young one: the
    # database's ready event is remembered for ten seconds from its first use).
    set(left_out ${${name}_LINUX_ONLY})
    foreach(suite ${${name}_OWN_PROCESS})
      list(APPEND left_out "${suite}.*")
      add_test(NAME ${name}_${suite} COMMAND ${name} "--gtest_filter=${suite}.*")
      set_tests_properties(${name}_${suite} PROPERTIES
        ENVIRONMENT "QUILLBEND_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}")
    endforeach()
    set(filter)
    if(left_out)
      list(JOIN left_out ":" left_out)
      set(filter "--gtest_filter=-${left_out}")
    endif()
    add_test(NAME ${name} COMMAND ${name} ${filter})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QUILLBEND_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}")
  else()
    # Cases are named by their suites' name generators; their values are not part of the name.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "QUILLBEND_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}")
  endif()
endfunction()
