include(GoogleTest)
find_package(GTest REQUIRED)

option(PLENTH_SERVER_TESTS "Build the tests that start a PostgreSQL peer" ON)

# plenth_add_test(<name> LABEL <component> SOURCES ... [LIBS ...] [NEEDS_SERVER])
# A GoogleTest program whose cases are discovered into CTest under the
# component's label. NEEDS_SERVER programs start their own PostgreSQL peer and
# are left out when PLENTH_SERVER_TESTS is off.
function(plenth_add_test name)
  cmake_parse_arguments(ARG "NEEDS_SERVER" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(ARG_NEEDS_SERVER AND NOT PLENTH_SERVER_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} plenth_test_support GTest::gtest GTest::gmock
                                        Threads::Threads plenth_warnings)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT "PLENTH_TEST_TMPROOT=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
