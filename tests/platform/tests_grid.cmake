# The event grid: its arrangement logic and the widget on the offscreen platform.
logviewer_add_test(test_grid SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_event_grid_arrangement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_event_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_event_grid_select.cpp)
