# The ODBC store on a 1,000,000-event PostgreSQL database; run through
# bench/odbc.sh, which starts the server and fills it.
add_executable(bench_odbc ${CMAKE_CURRENT_LIST_DIR}/bench_odbc.cpp)
target_link_libraries(bench_odbc PRIVATE lv_listview lv_search lv_odbcstore lv_platform benchmark::benchmark project_warnings)
set_target_properties(bench_odbc PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
