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
