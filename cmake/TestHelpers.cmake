include(GoogleTest)
find_package(GTest REQUIRED)

option(PLENTH_SERVER_TESTS "Build the tests that start a PostgreSQL peer" ON)

# Cases per CTest test of a PER_SUITE program (see cmake/SuiteTests.cmake).
set(PLENTH_SUITE_PART 12)

# plenth_add_test(<name> LABEL <component> SOURCES ... [LIBS ...] [NEEDS_SERVER] [PER_SUITE])
# A GoogleTest program whose cases are discovered into CTest under the
# component's label. NEEDS_SERVER programs start their own PostgreSQL peer and
# are left out when PLENTH_SERVER_TESTS is off. A PER_SUITE program (every
# NEEDS_SERVER one) starts peers that its cases share: CTest runs it once per
# suite, or per part of PLENTH_SUITE_PART cases of a larger suite, instead of once
# per case.
function(plenth_add_test name)
  cmake_parse_arguments(ARG "NEEDS_SERVER;PER_SUITE" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(ARG_NEEDS_SERVER AND NOT PLENTH_SERVER_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} plenth_test_support GTest::gtest GTest::gmock
                                        Threads::Threads plenth_warnings)
  # Not position-independent: a sanitized test program carries millions of relative
  # relocations otherwise, which cost disk, link time and every start of the program.
  target_link_options(${name} PRIVATE -no-pie)
  set(env "PLENTH_TEST_TMPROOT=${CMAKE_BINARY_DIR}/test-tmp")
  if(ARG_NEEDS_SERVER OR ARG_PER_SUITE)
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DNAME=${name} -DOUT=${base}.cmake
              -DLABEL=${ARG_LABEL} -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} -DENVIRONMENT=${env}
              -DPART=${PLENTH_SUITE_PART} -P ${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake
      BYPRODUCTS ${base}.cmake
      VERBATIM)
    file(WRITE ${base}_include.cmake
      "if(EXISTS \"${base}.cmake\")\n  include(\"${base}.cmake\")\n"
      "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${ARG_LABEL}
                 ENVIRONMENT ${env})
  endif()
  set_target_properties(${name} PROPERTIES PLENTH_TEST_LABEL ${ARG_LABEL})
endfunction()

# scripts/test.sh runs ctest with PLENTH_HEAVY_PROCESSORS slots per core: most tests
# spend their time waiting on their peers (servers, fakes, child programs), and a
# test that keeps a core busy for long declares that many slots, so those never
# share a core.
set(PLENTH_HEAVY_PROCESSORS 2)

# plenth_heavy_tests(<program> <regex>...)
# The discovered cases of a plenth_add_test program whose names match a regex keep
# a core busy: they take PLENTH_HEAVY_PROCESSORS slots and the label "heavy" too.
function(plenth_heavy_tests name)
  if(NOT TARGET ${name})
    return()
  endif()
  get_target_property(label ${name} PLENTH_TEST_LABEL)
  # Read by ctest after the file that adds the program's cases, which lists them in
  # <program>_TESTS.
  set(body "foreach(t IN LISTS ${name}_TESTS)\n")
  foreach(re IN LISTS ARGN)
    string(APPEND body "  if(t MATCHES [=[${re}]=])\n"
                       "    set_tests_properties(\${t} PROPERTIES PROCESSORS ${PLENTH_HEAVY_PROCESSORS}"
                       " LABELS [=[${label};heavy]=])\n"
                       "  endif()\n")
  endforeach()
  string(APPEND body "endforeach()\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_heavy.cmake)
  file(WRITE ${file} "${body}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
