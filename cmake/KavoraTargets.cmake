# kavora_library(<name> SOURCES ... [DEPS ...] [PKG ...])
#   A static library kavora_<name>; headers are included as "<subsystem>/<file>.hpp" from src/.
function(kavora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(kavora_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kavora_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(kavora_${name} PUBLIC ${ARG_DEPS} PRIVATE kavora_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# kavora_test(<name> LABEL <label> SOURCES ... [DEPS ...] [DISPLAY] [WRAPPER <command> [<arg>...]]
#             [PROPERTIES <name> <value> ...])
#   A GoogleTest program whose cases are registered with CTest under <label>. With DISPLAY, every case runs on
#   a private Xvfb display with a window manager (tests/support/with-display). With WRAPPER, every case runs
#   through that command (outside the display's). In a cross build, either runs the test under the emulator.
#   PROPERTIES are further CTest properties of every case.
function(kavora_test name)
  cmake_parse_arguments(ARG "DISPLAY" "LABEL;TIMEOUT" "SOURCES;DEPS;WRAPPER;PROPERTIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main kavora_warnings)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  # A Windows test under Wine sees the build machine's files through drive Z:.
  set(_root "")
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(_root "Z:")
  endif()
  set(_conformance "")
  if(KAVORA_CONFORMANCE_DIR)
    set(_conformance "${_root}${KAVORA_CONFORMANCE_DIR}")
  endif()
  target_compile_definitions(${name} PRIVATE
    KAVORA_SOURCE_DIR="${_root}${CMAKE_SOURCE_DIR}"
    KAVORA_BINARY_DIR="${_root}${CMAKE_BINARY_DIR}"
    KAVORA_CONFORMANCE_DIR="${_conformance}")
  set(_wrappers ${ARG_WRAPPER})
  if(ARG_DISPLAY)
    list(APPEND _wrappers ${CMAKE_SOURCE_DIR}/tests/support/with-display)
  endif()
  if(_wrappers)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${_wrappers} ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  # A skipped case shows as skipped in CTest's summary, not as passed; so does a program that ends with 77 before
  # its cases run (tests/support/unmet_need.hpp).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
               SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
endfunction()

# kavora_fuzz_target(<name> SOURCES ... DEPS ... CORPUS <dir>)
#   With KAVORA_FUZZ: a libFuzzer program. Otherwise: the same entry point driven over the seed corpus, run by
#   CTest under the unit label so every target keeps building and its seeds keep passing.
function(kavora_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kavora_warnings)
  if(KAVORA_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus_driver.cpp)
    add_test(NAME ${name}.corpus COMMAND ${name} ${ARG_CORPUS})
    set_tests_properties(${name}.corpus PROPERTIES LABELS unit)
  endif()
endfunction()

# kavora_browser_test(<name> SCRIPT <file.mjs> NEEDS <target> [ENVIRONMENT <VAR=value>...])
#   A node:test file run in headless Chromium under the browser label. <target> is built and current before it
#   runs (the test runs it, or reads what it serves).
function(kavora_browser_test name)
  cmake_parse_arguments(ARG "" "SCRIPT;NEEDS" "ENVIRONMENT" ${ARGN})
  find_program(KAVORA_NODE node REQUIRED)
  add_test(NAME browser.${ARG_NEEDS}-built COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${ARG_NEEDS})
  set_tests_properties(browser.${ARG_NEEDS}-built PROPERTIES LABELS browser FIXTURES_SETUP ${ARG_NEEDS}_built)
  add_test(NAME browser.${name} COMMAND ${KAVORA_NODE} --test ${ARG_SCRIPT} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(browser.${name} PROPERTIES
    LABELS browser
    FIXTURES_REQUIRED ${ARG_NEEDS}_built
    TIMEOUT 300
    ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()
