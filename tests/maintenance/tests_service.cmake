# The event service control: the algorithms on the fake manager and clock,
# the systemd backend against a stub manager on a private bus, and one
# contract suite over both; and the log files deleted around the service.
# Included from tests/CMakeLists.txt, so paths go from this file's folder.
logviewer_add_test(test_service
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fake_service_manager.h
    ${CMAKE_CURRENT_LIST_DIR}/stub_systemd.h
    ${CMAKE_CURRENT_LIST_DIR}/stub_systemd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_service_control.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_service_contract.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_systemd_service_manager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_log_files.cpp
  LIBS lv_maintenance lv_platform_systemd Qt6::DBus)
