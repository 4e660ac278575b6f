# The list filter: the local text filter over a big table (first screen of
# matches, whole scan).
add_executable(bench_filter ${CMAKE_CURRENT_LIST_DIR}/bench_filter.cpp)
target_link_libraries(bench_filter PRIVATE lv_listview lv_platform benchmark::benchmark Qt6::Widgets project_warnings)
set_target_properties(bench_filter PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
