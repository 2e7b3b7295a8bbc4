# Shared build rules of all components.

# Warnings are errors in our own code.
option(DARU_WERROR "Treat warnings as errors" ON)
function(daru_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # g++ 12 reports -Wrestrict inside libstdc++'s own std::string code when
  # optimising (GCC bug 105651); it says nothing about our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(DARU_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(DARU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

# In the fuzz build every library carries coverage instrumentation, so the
# fuzzers see the decoders they link, not only their own entry points.
if(DARU_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A component whose code is part of the module (libdaru.so).
function(daru_module_component target)
  set_property(GLOBAL APPEND PROPERTY DARU_MODULE_COMPONENTS ${target})
endfunction()

# Unit test executable: daru_add_test(NAME name SOURCES ... LIBS ...)
# Each test case becomes its own ctest entry, so ctest -j spreads them; one
# more entry, <name>_whole (label "whole"), runs the binary whole once, as a
# developer runs it, so a test that leaves the process changed for the next
# one fails there.
function(daru_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  daru_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Test helpers every test may use (bounded waits).
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "unit;${T_LABELS}")
  add_test(NAME ${T_NAME}_whole COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${T_NAME}_whole PROPERTIES TIMEOUT 900 LABELS "unit;whole;${T_LABELS}")
endfunction()

# libdaru.so: every module component, whole, so that static objects and the
# exported entry points survive linking.
function(daru_add_module_library)
  get_property(components GLOBAL PROPERTY DARU_MODULE_COMPONENTS)
  if(NOT components)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/daru_module_empty.cpp "// libdaru.so is made of its components\n")
  add_library(daru SHARED ${CMAKE_BINARY_DIR}/daru_module_empty.cpp)
  # Components also link each other, so the whole-archive list is passed to the
  # linker as one option; the normal link of the same targets brings in their
  # own dependencies.
  set(archives "")
  foreach(c IN LISTS components)
    list(APPEND archives "$<TARGET_FILE:${c}>")
  endforeach()
  target_link_options(daru PRIVATE "SHELL:-Wl,--whole-archive $<JOIN:${archives}, > -Wl,--no-whole-archive")
  target_link_libraries(daru PRIVATE ${components})
  target_link_options(daru PRIVATE -Wl,--no-undefined)
endfunction()

# Fuzz target: daru_add_fuzzer(NAME fuzz_x [QUIET] SOURCES ... LIBS ... CORPUS dir)
# Always builds <name>_replay, which runs every corpus file through the entry
# point as an ordinary test. With DARU_BUILD_FUZZERS (clang) it also builds the
# libFuzzer binary and a short bounded fuzzing run labelled "fuzz". QUIET
# sends the module's reports (CallError, trace, console) nowhere, for targets
# whose inputs are reported one by one.
set(DARU_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)
set(DARU_FUZZ_QUIET_OUTPUT ${CMAKE_CURRENT_LIST_DIR}/fuzz_quiet_output.cpp)
function(daru_add_fuzzer)
  cmake_parse_arguments(F "QUIET" "NAME;CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  if(F_QUIET)
    list(APPEND F_SOURCES ${DARU_FUZZ_QUIET_OUTPUT})
    list(APPEND F_LIBS runtime)
  endif()
  add_executable(${F_NAME}_replay ${F_SOURCES} ${DARU_FUZZ_REPLAY_MAIN})
  daru_warnings(${F_NAME}_replay)
  target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME}_replay ${F_CORPUS})
  set_tests_properties(${F_NAME}_replay PROPERTIES LABELS "unit;corpus" TIMEOUT 300)
  if(DARU_BUILD_FUZZERS)
    if(NOT TARGET daru_fuzzers)
      add_custom_target(daru_fuzzers)
    endif()
    add_executable(${F_NAME} ${F_SOURCES})
    add_dependencies(daru_fuzzers ${F_NAME})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
    add_test(NAME ${F_NAME}_run
      COMMAND ${CMAKE_COMMAND} -E env sh -c
        "rm -rf '${work}' && mkdir -p '${work}' && '$<TARGET_FILE:${F_NAME}>' -max_total_time=${F_SECONDS} -timeout=5 -rss_limit_mb=2048 '${work}' '${F_CORPUS}'")
    set_tests_properties(${F_NAME}_run PROPERTIES LABELS "fuzz" TIMEOUT 600)
  endif()
endfunction()
