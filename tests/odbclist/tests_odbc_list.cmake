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
# The database list and logview tail while the server stops, restarts or
# freezes, each test process on a PostgreSQL cluster of its own.
logviewer_add_test(test_odbc_faults
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.h
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_odbc_faults.cpp
  LIBS lv_odbcstore lv_simulator logview_output
)
target_include_directories(test_odbc_faults PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../shell
  ${CMAKE_CURRENT_LIST_DIR}/../odbc ${CMAKE_CURRENT_LIST_DIR}/../logview)
add_dependencies(test_odbc_faults logview logviewer)
