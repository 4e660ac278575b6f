# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and
# the replay of their inputs in the tests (tests/fuzz/tests_fuzz.cmake).
# Each NAME has its entry point in fuzz_NAME.cpp, its seed corpus in
# corpus/NAME/ and the inputs of faults found and mended in reproducers/NAME/.
set(LOGVIEWER_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LOGVIEWER_FUZZ_TARGETS
  foxpro_table
  local_store
  memo_pairs
  template_engine
  machine_store
  profile
  logview_args
  search_statements
)
set(LOGVIEWER_FUZZ_LIBS_foxpro_table lv_platform_core)
set(LOGVIEWER_FUZZ_LIBS_local_store lv_store)
set(LOGVIEWER_FUZZ_LIBS_memo_pairs lv_detail)
set(LOGVIEWER_FUZZ_LIBS_template_engine lv_detail)
set(LOGVIEWER_FUZZ_LIBS_machine_store lv_platform_core)
set(LOGVIEWER_FUZZ_LIBS_profile lv_platform_core)
set(LOGVIEWER_FUZZ_LIBS_logview_args console_support logview_output)
set(LOGVIEWER_FUZZ_LIBS_search_statements lv_odbcstore)

# logviewer_add_fuzz_executable(TARGET NAME [SOURCES...]): an executable of
# fuzz target NAME with the shared support and the given further sources
# (a main, for the replay).
function(logviewer_add_fuzz_executable target name)
  set(sources
    ${LOGVIEWER_FUZZ_DIR}/fuzz_support.h
    ${LOGVIEWER_FUZZ_DIR}/fuzz_support.cpp
    ${LOGVIEWER_FUZZ_DIR}/fuzz_${name}.cpp
    ${ARGN})
  # logview's command line is part of the program, not of a library.
  if(name STREQUAL "logview_args")
    list(APPEND sources ${PROJECT_SOURCE_DIR}/apps/logview/command_line.h
      ${PROJECT_SOURCE_DIR}/apps/logview/command_line.cpp)
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${LOGVIEWER_FUZZ_DIR})
  if(name STREQUAL "logview_args")
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/apps/logview)
  endif()
  target_link_libraries(${target} PRIVATE ${LOGVIEWER_FUZZ_LIBS_${name}} Qt6::Core project_warnings)
endfunction()
