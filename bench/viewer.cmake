# The viewer: painting a large window over 16Base, and the level steps of the document.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
mivo_add_bench(viewer_bench ViewerBench.cpp)
target_link_libraries(viewer_bench PRIVATE mivo_viewer mivo_testpack)
