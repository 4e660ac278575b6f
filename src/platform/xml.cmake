# The XML reader behind platform/xml.h: pugixml, with DTD processing off.
target_sources(lv_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xml.h ${CMAKE_CURRENT_LIST_DIR}/dictionary.h
  ${CMAKE_CURRENT_LIST_DIR}/pugi_xml.cpp)
target_link_libraries(lv_platform PRIVATE pugixml::pugixml)
