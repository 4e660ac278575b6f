# The data source dialog and the ODBC installer behind it. Included from
# tests/CMakeLists.txt, so paths go from this file's folder.
logviewer_add_test(test_datasource
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fake_odbc_installer.h
    ${CMAKE_CURRENT_LIST_DIR}/fake_database.h
    ${CMAKE_CURRENT_LIST_DIR}/private_odbc_ini.h
    ${CMAKE_CURRENT_LIST_DIR}/test_printers.h
    ${CMAKE_CURRENT_LIST_DIR}/test_odbc_installer_contract.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_frm_datasource.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_create_data_source_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_real_data_source_check.cpp
  LIBS lv_datasource
)
# The dialog's picture on a screen of two device pixels per pixel.
add_test(NAME test_datasource.scale2
  COMMAND test_datasource --gtest_filter=*TheBannerPicture*)
set_tests_properties(test_datasource.scale2 PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")
