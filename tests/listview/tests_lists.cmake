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
