logviewer_add_test(test_lists
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../shell/component_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/test_event_lists.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_timeline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_list_filter.cpp
  LIBS lv_simulator
)
target_include_directories(test_lists PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../shell)
target_sources(test_lists PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_new_events.cpp)

# The two lists' units on their own, without the component: the local list
# over a table the fixture writes, the database list and its shown values
# over the real ODBC drivers (SQLite always, PostgreSQL when the throwaway
# cluster's variables are set).
logviewer_add_test(test_list_units UNIT
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.h
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/backend_test.h
    ${CMAKE_CURRENT_LIST_DIR}/list_unit_support.h
    ${CMAKE_CURRENT_LIST_DIR}/test_shown_values.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_local_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_database_list.cpp
  LIBS lv_listview lv_simulator
)
target_include_directories(test_list_units PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../odbc)
