add_executable(bench_local_store ${CMAKE_CURRENT_LIST_DIR}/bench_local_store.cpp)
target_link_libraries(bench_local_store PRIVATE lv_store lv_platform benchmark::benchmark Qt6::Widgets project_warnings)
set_target_properties(bench_local_store PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
