# Shared compile options and the helper that registers a test.

add_library(mivo_options INTERFACE)
target_compile_features(mivo_options INTERFACE cxx_std_20)
target_compile_options(mivo_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(MIVO_WERROR)
  target_compile_options(mivo_options INTERFACE -Werror)
endif()
if(MIVO_FUZZ)
  # Coverage for the fuzzer in every library it reaches.
  target_compile_options(mivo_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(MIVO_SANITIZE)
  # The asserts of the code's own invariants run here too.
  target_compile_options(mivo_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
    -UNDEBUG)
  target_link_options(mivo_options INTERFACE -fsanitize=address,undefined)
endif()

# mivo_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds])
# TIMEOUT bounds each case, for tests whose fault would be a hang.
function(mivo_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE mivo_options GTest::gtest_main ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  include(GoogleTest)
  # The case names alone, without a dump of each parameter: the same in every build.
  set(properties LABELS "${T_LABELS}")
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
endfunction()

set(MIVO_QTEST_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/MivoQtTestList.cmake)

# mivo_add_qtest(NAME SOURCES ... LIBS ... [LABELS ...] [PRIVATE_HOME])
# A Qt Test program on the offscreen platform whose every test function is a ctest test of
# its own, NAME.function, running `NAME function`, so that a failure names the function.
# After each build the program lists its functions (-functions) into the tests ctest reads.
# PRIVATE_HOME gives each function a home folder of its own: Qt's test mode keeps files
# under $HOME, where functions running at the same time would meet.
function(mivo_add_qtest name)
  cmake_parse_arguments(T "PRIVATE_HOME" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE mivo_options Qt6::Test ${T_LIBS})

  set(home_root "")
  if(T_PRIVATE_HOME)
    set(home_root ${CMAKE_CURRENT_BINARY_DIR}/${name}-home)
  endif()
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_functions.cmake)
  string(REPLACE ";" "," labels "${T_LABELS}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${name}> -D NAME=${name} -D LABELS=${labels}
            -D HOME_ROOT=${home_root} -D OUTPUT=${tests_file} -P ${MIVO_QTEST_LIST_SCRIPT}
    BYPRODUCTS ${tests_file}
    VERBATIM)
  # Until the program is built and has listed its functions, one test says so.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
