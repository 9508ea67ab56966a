# Lists a GoogleTest program's cases and writes a CTest file with one test per suite,
# a suite of more than PART cases split into parts of at most PART cases. Each test runs
# the program once with a filter, so the peers the program starts once (servers,
# gateways, fakes, certificates) serve every case of the test.
# Run by the POST_BUILD step of plenth_add_test (PER_SUITE programs):
#   cmake -DPROGRAM= -DNAME= -DOUT= -DLABEL= -DWORKDIR= -DENVIRONMENT= -DPART= -P SuiteTests.cmake
# Test names: "<suite>" or "<suite>:<part>"; the file sets <NAME>_TESTS to them.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc}):\n${listing}${errors}")
endif()
# Drop the comments on type and value parameters, then read line by line.
string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(line MATCHES "^  +([^ ].*)$" AND NOT suite STREQUAL "")
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(body "")
set(names "")
macro(add_one test_name filter)
  string(APPEND body
    "add_test([==[${test_name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${test_name}]==] PROPERTIES LABELS [==[${LABEL}]==]"
    " ENVIRONMENT [==[${ENVIRONMENT}]==] WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
  list(APPEND names "${test_name}")
endmacro()

foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  if(count LESS_EQUAL PART)
    add_one("${suite}" "${suite}.*")
    continue()
  endif()
  # Parts of about equal size.
  math(EXPR parts "(${count} + ${PART} - 1) / ${PART}")
  math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
  set(part 1)
  set(filter "")
  set(in_part 0)
  foreach(c IN LISTS cases_${suite})
    if(filter STREQUAL "")
      set(filter "${suite}.${c}")
    else()
      string(APPEND filter ":${suite}.${c}")
    endif()
    math(EXPR in_part "${in_part} + 1")
    if(in_part EQUAL size)
      add_one("${suite}:${part}" "${filter}")
      math(EXPR part "${part} + 1")
      set(filter "")
      set(in_part 0)
    endif()
  endforeach()
  if(NOT filter STREQUAL "")
    add_one("${suite}:${part}" "${filter}")
  endif()
endforeach()

string(APPEND body "set(${NAME}_TESTS [==[${names}]==])\n")
file(WRITE "${OUT}" "${body}")
