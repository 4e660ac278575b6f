logviewer_add_test(test_confirm
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_confirm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_support_export.cpp
  LIBS lv_maintenance)
