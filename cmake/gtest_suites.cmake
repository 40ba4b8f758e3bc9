# Run after a test executable is linked (cmake -P): lists its GoogleTest
# cases and writes a CTest file with one test per test suite
# ("<prefix>.<Suite>", run as --gtest_filter=<Suite>.*), so each suite costs
# one process start instead of one per case. Under the sanitizers the start of
# an instrumented executable of this size costs more than most of its cases.
#
# Variables: EXE, EMULATOR (may be empty), PREFIX, WORKDIR, OUT, PROPS (a
# list of test properties and values, ';'-separated as CMake passes it),
# LABELS (the tests' labels, a list of their own).
if(EMULATOR)
  set(run ${EMULATOR} ${EXE})
else()
  set(run ${EXE})
endif()
execute_process(COMMAND ${run} --gtest_list_tests WORKING_DIRECTORY ${WORKDIR} OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${rc}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # A suite line is flush left and ends with '.' (a typed or parameterised
  # suite has a comment after it); the cases below it are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()

function(quote out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

set(command "")
foreach(part IN LISTS run)
  quote(q "${part}")
  string(APPEND command " ${q}")
endforeach()
set(props "")
foreach(p IN LISTS PROPS)
  quote(q "${p}")
  string(APPEND props " ${q}")
endforeach()

if(LABELS)
  quote(q "${LABELS}")
  string(APPEND props " LABELS ${q}")
endif()

set(text "# Generated from the test listing of ${EXE}; do not edit.\n")
foreach(suite IN LISTS suites)
  set(name "${PREFIX}.${suite}")
  string(APPEND text "add_test(\"${name}\"${command} \"--gtest_filter=${suite}.*\")\n"
         "set_tests_properties(\"${name}\" PROPERTIES WORKING_DIRECTORY \"${WORKDIR}\"${props})\n")
endforeach()
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
