logviewer_add_test(test_store
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fake_xbase.h
    ${CMAKE_CURRENT_LIST_DIR}/test_event_record.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_column_catalogue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_codebase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_format_log_date.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_local_log_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_timeline_counts.cpp
  LIBS lv_simulator
)
