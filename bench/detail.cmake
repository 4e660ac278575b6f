add_executable(bench_detail ${CMAKE_CURRENT_LIST_DIR}/bench_detail.cpp)
target_link_libraries(bench_detail PRIVATE lv_detail lv_store lv_simulator lv_platform benchmark::benchmark project_warnings)
set_target_properties(bench_detail PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
