# The filter's conditions: the local predicate, the statements on SQLite and
# PostgreSQL (through the real drivers, as the ODBC suite does) and the bar;
# the searches of the database list on a fake list.
logviewer_add_test(test_search
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.h
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filter_test_words.h
    ${CMAKE_CURRENT_LIST_DIR}/test_event_filter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_filter_bar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_filter_statements.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_search_controller.cpp
  LIBS lv_search lv_odbcstore lv_simulator
)
target_include_directories(test_search PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../odbc)
