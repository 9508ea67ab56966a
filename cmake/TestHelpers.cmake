find_package(GTest REQUIRED)

option(PLENTH_SERVER_TESTS "Build the tests that start a PostgreSQL peer" ON)

# Cases per CTest test (see cmake/SuiteTests.cmake).
set(PLENTH_SUITE_PART 12)
# scripts/test.sh runs ctest with PLENTH_HEAVY_PROCESSORS slots per core: most tests
# spend their time waiting on their peers (servers, fakes, child programs), and a
# test that keeps a core busy for long declares that many slots, so those never
# share a core.
set(PLENTH_HEAVY_PROCESSORS 2)

# What every test and the peers it starts run under in place of the machine's own
# settings, which differ between machines: the TLS libraries' system policies (an
# OpenSSL configuration and a gnutls policy file of the tests' own), the locale and
# the time zone. A test that depends on another value sets it itself. The GoogleTest
# programs set the same in their main (tests/support/TestEnv.cpp); the tests that
# add_test() runs directly get it as their environment.
set(PLENTH_TEST_ENVIRONMENT
  "OPENSSL_CONF=${PROJECT_SOURCE_DIR}/tests/peers/tls-policy/openssl.cnf"
  "GNUTLS_SYSTEM_PRIORITY_FILE=${PROJECT_SOURCE_DIR}/tests/peers/tls-policy/gnutls.config"
  "LANG=C.UTF-8" "LC_ALL=C.UTF-8" "LANGUAGE=" "TZ=UTC")

# plenth_pin_test_environment(): gives the tests added so far in this directory with
# add_test() the environment above.
function(plenth_pin_test_environment)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT ${PLENTH_TEST_ENVIRONMENT})
  endforeach()
endfunction()

# plenth_add_test(<name> LABEL <component> SOURCES ... [LIBS ...] [NEEDS_SERVER])
# A GoogleTest program whose cases run under CTest with the component's label.
# CTest runs the program once per suite, or per part of PLENTH_SUITE_PART cases of
# a larger suite: what a program sets up once (servers, gateways, fakes,
# certificates, loaded message files) serves every case of the part, and a start
# of a sanitized or emulated program is paid once per part, not per case.
# NEEDS_SERVER programs start their own PostgreSQL peer and are left out when
# PLENTH_SERVER_TESTS is off.
function(plenth_add_test name)
  cmake_parse_arguments(ARG "NEEDS_SERVER" "LABEL" "SOURCES;LIBS" ${ARGN})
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
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DNAME=${name} -DOUT=${base}.cmake
            -DLABEL=${ARG_LABEL} -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} -DENVIRONMENT=${env}
            -DPART=${PLENTH_SUITE_PART} -DHEAVY=$<TARGET_PROPERTY:${name},PLENTH_HEAVY_SUITES>
            -DALONE=$<TARGET_PROPERTY:${name},PLENTH_ALONE_SUITES> -DPROCESSORS=${PLENTH_HEAVY_PROCESSORS} -P ${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake
    BYPRODUCTS ${base}.cmake
    VERBATIM)
  # ctest reads the file the step wrote; a program not built yet shows as a failing test.
  file(WRITE ${base}_include.cmake
    "if(EXISTS \"${base}.cmake\")\n  include(\"${base}.cmake\")\n"
    "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# plenth_heavy_tests(<program> <regex>)
# The cases of the program's suites whose names match the regex keep a core busy for
# long: each runs as a test of its own that takes PLENTH_HEAVY_PROCESSORS slots and
# has the label "heavy" too.
function(plenth_heavy_tests name regex)
  if(TARGET ${name})
    set_target_properties(${name} PROPERTIES PLENTH_HEAVY_SUITES "${regex}")
  endif()
endfunction()

# plenth_tests_alone(<program> <regex>)
# The cases of the program's suites whose names match the regex run in a process each.
function(plenth_tests_alone name regex)
  if(TARGET ${name})
    set_target_properties(${name} PROPERTIES PLENTH_ALONE_SUITES "${regex}")
  endif()
endfunction()
