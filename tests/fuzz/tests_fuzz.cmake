# Every fuzz target's seed corpus and reproducers, each input run once by a
# plain build of the target (fuzz/replay_main.cpp feeds the files to its
# entry point): a parser change that breaks a property the fuzzer checks
# fails here, in every build, without clang or libFuzzer.
include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)
foreach(name ${LOGVIEWER_FUZZ_TARGETS})
  logviewer_add_fuzz_executable(replay_${name} ${name} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  set_target_properties(replay_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/bin")
  add_test(NAME fuzz.replay.${name}
    COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}
            ${PROJECT_SOURCE_DIR}/fuzz/reproducers/${name})
  set_tests_properties(fuzz.replay.${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
