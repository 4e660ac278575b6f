# The event service stand-in: its library, and the program run for real with
# the tables it writes read back through python3-dbfread.
logviewer_add_test(test_simulator
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_simulator_support.h
    ${CMAKE_CURRENT_LIST_DIR}/test_simulator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_simulator_writer.cpp
  LIBS lv_simulator)
# The program tests start the built eventbus-sim.
add_dependencies(test_simulator eventbus-sim)

# eventbus-sim --odbc: the tables it creates and the rows it inserts, on
# SQLite always and on PostgreSQL when the throwaway cluster's
# LOGVIEWER_TEST_PG_* variables are set (scripts/pg-throwaway.sh). Reuses the
# ODBC tests' private data source file and test databases.
logviewer_add_test(test_simulator_odbc
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_simulator_support.h
    ${CMAKE_CURRENT_LIST_DIR}/test_simulator_odbc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.h
    ${CMAKE_CURRENT_LIST_DIR}/../odbc/odbc_test_db.cpp
  LIBS lv_odbcstore lv_simulator)
add_dependencies(test_simulator_odbc eventbus-sim)
