# Database access: the Database seam and its backend over unixODBC's C API.
target_sources(lv_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/database.h
  ${CMAKE_CURRENT_LIST_DIR}/database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/odbc_database.h
  ${CMAKE_CURRENT_LIST_DIR}/odbc_database.cpp)
target_link_libraries(lv_platform PRIVATE PkgConfig::ODBC)
