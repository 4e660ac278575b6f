# The event lists' grid: our own widget on Qt model/view.
target_sources(lv_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/grid.h
  ${CMAKE_CURRENT_LIST_DIR}/event_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_arrangement.h
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_arrangement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_model.h
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_widgets.h
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_fit.h
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_marks.h
  ${CMAKE_CURRENT_LIST_DIR}/event_grid_marks.cpp
)
