# The disc image fuzz target (clang, -DMIVO_FUZZ=ON) and the test that replays its kept
# inputs; both need the batch part, where the reader lives.
if("convert" IN_LIST MIVO_PARTS)
  add_library(mivo_disc_fuzzing STATIC ${CMAKE_CURRENT_LIST_DIR}/DiscImageFuzzing.cpp)
  target_link_libraries(mivo_disc_fuzzing PUBLIC mivo_disc PRIVATE mivo_options mivo_testdisc)
  target_include_directories(mivo_disc_fuzzing PUBLIC ${CMAKE_CURRENT_LIST_DIR})

  mivo_add_gtest(disc_fuzz_replay_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DiscImageReplayTest.cpp
    LIBS mivo_disc_fuzzing
    LABELS disc)
  target_compile_definitions(disc_fuzz_replay_tests PRIVATE
    MIVO_DISC_FUZZ_CORPUS="${CMAKE_CURRENT_LIST_DIR}/disc-corpus")

  if(MIVO_FUZZ)
    add_executable(fuzz_disc_image ${CMAKE_CURRENT_LIST_DIR}/FuzzDiscImage.cpp)
    target_link_libraries(fuzz_disc_image PRIVATE mivo_disc_fuzzing mivo_options)
    target_compile_options(fuzz_disc_image PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_disc_image PRIVATE -fsanitize=fuzzer)
  endif()
endif()
