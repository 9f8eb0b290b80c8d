# mivo-convert on packs read from disc images against the same packs in a folder.
if("cli" IN_LIST MIVO_PARTS)
  mivo_add_bench(disc_convert_bench DiscConvertBench.cpp)
  target_link_libraries(disc_convert_bench PRIVATE mivo_testpack mivo_testdisc)
  target_compile_definitions(disc_convert_bench PRIVATE MIVO_CONVERT="$<TARGET_FILE:mivo-convert>")
  add_dependencies(disc_convert_bench mivo-convert)
endif()
