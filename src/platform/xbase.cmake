# The xBase reader: our own, read-only, Visual FoxPro tables with memo files.
target_sources(lv_platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/xbase.h ${CMAKE_CURRENT_SOURCE_DIR}/foxpro_table.cpp ${CMAKE_CURRENT_SOURCE_DIR}/foxpro_format.h)
