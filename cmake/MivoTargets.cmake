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
  target_compile_options(mivo_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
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
