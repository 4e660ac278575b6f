# The platform seams' tests. Included from tests/CMakeLists.txt, so paths go
# from this file's folder, not from the including one.
logviewer_add_test(test_xbase SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_xbase.cpp)
logviewer_add_test(test_table_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_table_text.cpp
  LIBS lv_table_text)
logviewer_add_test(test_component_error SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_component_error.cpp)
