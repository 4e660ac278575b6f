# The event grid: first screen of a million-row list, one refresh, one sort.
add_executable(bench_grid ${CMAKE_CURRENT_LIST_DIR}/bench_grid.cpp)
target_link_libraries(bench_grid PRIVATE lv_platform benchmark::benchmark Qt6::Widgets project_warnings)
set_target_properties(bench_grid PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/bin")
