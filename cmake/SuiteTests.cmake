# Lists a GoogleTest program's cases and writes a CTest file with one test per suite,
# a suite of more than PART cases split into parts of at most PART cases. Each test runs
# the program once with a filter, so the peers the program starts once (servers,
# gateways, fakes, certificates) serve every case of the test.
# The cases of a suite that matches HEAVY (a regex, may be empty) each keep a core busy
# for long: each is a test of its own, with PROCESSORS slots and the label "heavy" too.
# The cases of a suite that matches ALONE (a regex, may be empty) run in a process each,
# as tests of their own.
# Run by the POST_BUILD step of plenth_add_test:
#   cmake -DPROGRAM= -DNAME= -DOUT= -DLABEL= -DWORKDIR= -DENVIRONMENT= -DPART= -DHEAVY= -DALONE=
#         -DPROCESSORS= -P SuiteTests.cmake
# Test names: "<suite>", "<suite>:<part>" or, for those cases, "<suite>.<case>"; the file
# sets <NAME>_TESTS to them.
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
macro(add_heavy test_name filter)
  string(APPEND body
    "add_test([==[${test_name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${test_name}]==] PROPERTIES LABELS [==[${LABEL};heavy]==]"
    " PROCESSORS ${PROCESSORS} ENVIRONMENT [==[${ENVIRONMENT}]==] WORKING_DIRECTORY [==[${WORKDIR}]==])\n")
  list(APPEND names "${test_name}")
endmacro()

foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  if(NOT HEAVY STREQUAL "" AND suite MATCHES "${HEAVY}")
    foreach(c IN LISTS cases_${suite})
      add_heavy("${suite}.${c}" "${suite}.${c}")
    endforeach()
    continue()
  endif()
  if(NOT ALONE STREQUAL "" AND suite MATCHES "${ALONE}")
    foreach(c IN LISTS cases_${suite})
      add_one("${suite}.${c}" "${suite}.${c}")
    endforeach()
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
