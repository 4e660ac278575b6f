# The ODBC store over the real drivers: SQLite always, PostgreSQL when the
# throwaway cluster's LOGVIEWER_TEST_PG_* variables are set
# (scripts/pg-throwaway.sh).
logviewer_add_test(test_odbc
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/odbc_test_db.h
    ${CMAKE_CURRENT_LIST_DIR}/odbc_test_db.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_odbc_statements.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_odbc_contract.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_odbc_arrivals.cpp
  LIBS lv_odbcstore lv_simulator
)
