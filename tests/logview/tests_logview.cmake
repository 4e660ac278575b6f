# The headless console run as a process against local tables (eventbus-sim,
# python3-dbf) and the ODBC test databases, compared with the component built
# in the test process; and its table writers on their own.
logviewer_add_test(test_logview
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/logview_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/test_output_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_logview_local.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_logview_date_order.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_logview_odbc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_export_tool.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_logview_filter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_logview_export_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_logview_unreadable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.h
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.cpp
  LIBS logview_output lv_odbcstore lv_simulator lv_maintenance
)
add_dependencies(test_logview logview logviewer eventbus-sim)

# logview tail on the database under eventbus-sim writing 1000 events a
# second for 30 s, and on IDs that do not grow; each case runs for up to a
# minute.
logviewer_add_test(test_database_tail
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/logview_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/test_logview_database_tail.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.h
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.cpp
  LIBS lv_odbcstore lv_simulator
  LABELS slow
)
add_dependencies(test_database_tail logview logviewer eventbus-sim)
