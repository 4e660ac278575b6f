# The service manager: systemd over D-Bus.
target_sources(lv_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/service_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/systemd_service_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/systemd_service_manager.cpp)
target_link_libraries(lv_platform PUBLIC Qt6::DBus)
