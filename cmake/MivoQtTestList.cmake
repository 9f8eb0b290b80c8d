# Run by mivo_add_qtest after a build: lists the functions of the Qt Test program
# EXECUTABLE and writes one ctest test per function, NAME.function, into OUTPUT.
# LABELS is a comma-separated list; HOME_ROOT, when set, holds one home folder per function.

set(ENV{QT_QPA_PLATFORM} offscreen)
set(environment "QT_QPA_PLATFORM=offscreen")
if(HOME_ROOT)
  file(MAKE_DIRECTORY ${HOME_ROOT}/listing)
  set(ENV{HOME} ${HOME_ROOT}/listing)
endif()
execute_process(COMMAND ${EXECUTABLE} -functions
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} -functions failed (${result}):\n${errors}")
endif()

string(REPLACE "," ";" labels "${LABELS}")
set(content "")
# One "function()" a line; anything else the program prints is left alone.
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    continue()
  endif()
  set(function ${CMAKE_MATCH_1})
  set(test ${NAME}.${function})
  set(test_environment ${environment})
  if(HOME_ROOT)
    file(MAKE_DIRECTORY ${HOME_ROOT}/${function})
    list(APPEND test_environment HOME=${HOME_ROOT}/${function})
  endif()
  string(APPEND content
    "add_test([==[${test}]==] [==[${EXECUTABLE}]==] [==[${function}]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES LABELS [==[${labels}]==]"
    " ENVIRONMENT [==[${test_environment}]==] TIMEOUT 120)\n")
endforeach()
if(content STREQUAL "")
  message(FATAL_ERROR "${EXECUTABLE} -functions listed no test function")
endif()
file(WRITE ${OUTPUT} "${content}")
