# Adds every immediate subdirectory of DIR that has a CMakeLists.txt, in name order.
function(qv_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# qv_webcgi_modules_whole(VAR): the module libraries of QV_WEBCGI_MODULES, each linked whole as
# webcgi_sim links them, for test programs that walk the module registry (link
# webcgi/modules.cpp with them).
function(qv_webcgi_modules_whole var)
  get_property(modules GLOBAL PROPERTY QV_WEBCGI_MODULES)
  set(whole)
  foreach(lib IN LISTS modules)
    list(APPEND whole $<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>)
  endforeach()
  set(${var} ${whole} PARENT_SCOPE)
endfunction()

# qv_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...] [SERIAL]): one GoogleTest program
# registered with CTest. The label "threads" puts its tests into the ThreadSanitizer run of
# CI; SERIAL runs its tests alone (load tests whose bounds assume an otherwise idle machine).
function(qv_add_gtest name)
  cmake_parse_arguments(A "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  set(serial FALSE)
  if(A_SERIAL)
    set(serial TRUE)
  endif()
  # An empty LABELS value would vanish from the list and make "RUN_SERIAL" a label.
  set(props TIMEOUT 600 RUN_SERIAL ${serial})
  if(A_LABELS)
    list(APPEND props LABELS ${A_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
endfunction()

# qv_add_fuzzer(NAME SOURCES ... LIBS ...): a libFuzzer target fuzz_NAME in fuzz builds;
# in every other build a replay program that runs the corpus in corpus/NAME as a test.
function(qv_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  if(QV_FUZZ)
    add_executable(fuzz_${name} ${A_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${A_LIBS})
    set_property(GLOBAL APPEND PROPERTY QV_FUZZERS ${name})
  else()
    add_executable(replay_${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    target_link_libraries(replay_${name} PRIVATE ${A_LIBS})
    add_test(NAME fuzz_replay_${name} COMMAND replay_${name} ${corpus})
  endif()
endfunction()
