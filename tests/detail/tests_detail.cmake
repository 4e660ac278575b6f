# The event detail view: name/value data, variables, template engine and
# the refresh of the detail pane. Paths go from this file's folder.
logviewer_add_test(test_detail
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/detail_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_event_source.h
    ${CMAKE_CURRENT_LIST_DIR}/test_blob_data.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_blob_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_variables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_template_engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_refresh_detail.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_detail_lists.cpp
  LIBS lv_detail lv_simulator
)
