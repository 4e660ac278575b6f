# The database list inside the component, over the real ODBC drivers.
logviewer_add_test(test_odbc_list
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.h
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_odbc_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_find_panel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_filter_on_database.cpp
  LIBS lv_odbcstore lv_simulator
)
target_include_directories(test_odbc_list PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../shell
  ${CMAKE_CURRENT_LIST_DIR}/../odbc)
