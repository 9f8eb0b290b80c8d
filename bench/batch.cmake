# The Auto Conversion dialog: opening over a large namespace, refilling a large file
# list, and a run over 100 Base packs.
if(MIVO_WITH_UI AND "viewer" IN_LIST MIVO_PARTS)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  mivo_add_bench(autoconv_bench AutoConvBench.cpp)
  target_link_libraries(autoconv_bench PRIVATE mivo_autoconv mivo_testpack)
endif()
