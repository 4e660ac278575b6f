# The ODBC driver manager's data source and driver lists and the installer,
# over unixODBC.
target_sources(lv_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/odbc_installer.h
  ${CMAKE_CURRENT_LIST_DIR}/odbc_installer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unixodbc_installer.h
  ${CMAKE_CURRENT_LIST_DIR}/unixodbc_installer.cpp)
target_link_libraries(lv_platform PRIVATE PkgConfig::ODBC)
