# Every test keeps the user's state (the bundled card's relays) in a folder of its own in the build
# tree, emptied when a run starts, and never in the user's own state folder. A test registered
# with add_test calls sfp_test_state(NAME) itself.
set(SFP_TEST_STATE_DIR ${CMAKE_BINARY_DIR}/test-state)
if(SFP_BUILD_TESTS)
  add_test(NAME sfp_clear_test_state COMMAND ${CMAKE_COMMAND} -E rm -rf ${SFP_TEST_STATE_DIR})
  set_tests_properties(sfp_clear_test_state PROPERTIES FIXTURES_SETUP sfp_test_state)
endif()
function(sfp_test_state name)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "XDG_STATE_HOME=${SFP_TEST_STATE_DIR}/${name}")
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED sfp_test_state)
endfunction()

# What a Python program that loads the build's libraries (pyvisa on simvisa) needs in its
# environment: in the sanitizers' build their run-time has to come first (SFP_SANITIZER_PRELOAD),
# and what Python leaves allocated at its exit is not the library's.
set(SFP_SANITIZER_PRELOAD "")
set(SFP_PYVISA_ENVIRONMENT "")
if(SFP_SANITIZE)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(sanitizer_runtime libasan.so)
  else()
    set(sanitizer_runtime libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${sanitizer_runtime}
    OUTPUT_VARIABLE sanitizer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  # libtirpc beside it, for the reason the top-level build links it into every program.
  set(SFP_SANITIZER_PRELOAD "${sanitizer_runtime}:libtirpc.so.3")
  set(SFP_PYVISA_ENVIRONMENT "LD_PRELOAD=${SFP_SANITIZER_PRELOAD};ASAN_OPTIONS=detect_leaks=0")
endif()

# sfp_add_test(NAME SOURCES src... [LIBS lib...] [ENV VAR=value...] [WRAPPER cmd arg...])
# One GoogleTest executable per unit, registered with CTest. GUI tests run on Qt's offscreen
# platform; the shared libraries of the build are found through the SFP_* variables; under CI=true
# a test that skips itself fails (tests/support/SkipsFailUnderCi.cpp). A WRAPPER
# command runs the executable (its path the last argument) in a setting of its own; its exit
# status 77 is a skip.
function(sfp_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV;WRAPPER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} sfp_skips_fail_under_ci GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
  if(ARG_WRAPPER)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SFP_TEST_LIB_DIR=${CMAKE_LIBRARY_OUTPUT_DIRECTORY};SFP_TEST_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};SFP_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR};${ARG_ENV}")
  sfp_test_state(${name})
endfunction()

# sfp_real_window_test(NAME): NAME starts the program on a real X server (Qt's xcb platform). In
# the sanitizer build its leak check is off: Qt's xcb event thread races the end of the process
# and now and then leaves allocations of Qt's own behind (stacks that begin and end in
# libQt6Core), and LeakSanitizer's tracer itself crashes at times while that thread runs. Memory
# errors are still caught there; the program's own leaks are caught by the in-process suites, which
# run the same code on the offscreen platform with the leak check on.
function(sfp_real_window_test name)
  sfp_test_state(${name})
  if(SFP_SANITIZE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  endif()
endfunction()

# sfp_add_netns_test(NAME COMMAND cmd [arg...]): runs the command in a network namespace of its
# own with a portmapper (Debian's rpcbind) on its port 111 (tests/support/netns.py), so that a
# test registers and finds RPC programs without meeting the machine's portmapper. Skipped where no
# namespace can be made (not root).
function(sfp_add_netns_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/support/netns.py ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  sfp_test_state(${name})
endfunction()
