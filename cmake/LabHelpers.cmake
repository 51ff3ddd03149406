# Settings shared by every target of the suite, and the helpers that keep each subsystem's
# CMakeLists short: lab_add_core, lab_add_ui, lab_add_tool, lab_add_test. Libraries are named
# Lab<Name> with the alias Lab::<Name> that every other target links.

function(lab_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
  if(LAB_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(LAB_FUZZ)
    # Every library the fuzz targets link is instrumented for libFuzzer's coverage.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(LAB_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# lab_add_fuzz_target(<name> SOURCES ... LIBS ...): one libFuzzer program (LAB_FUZZ, clang).
function(lab_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  lab_target_defaults(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# A static library of the suite with its alias; what lab_add_core and lab_add_ui share.
function(lab_add_library name)
  cmake_parse_arguments(ARG "" "ALIAS" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC)
  target_sources(${name} PRIVATE ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  lab_target_defaults(${name})
  if(LAB_SANITIZE OR LAB_FUZZ)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
  if(LAB_TSAN)
    target_link_options(${name} INTERFACE -fsanitize=thread)
  endif()
  if(ARG_ALIAS)
    add_library(${ARG_ALIAS} ALIAS ${name})
  endif()
endfunction()

# lab_add_core(<name> ALIAS <Lab::X> SOURCES ... LIBS ...): a widget-free static library. A
# window library among LIBS stops the configuration: windows are built by lab_add_ui.
function(lab_add_core name)
  cmake_parse_arguments(ARG "" "ALIAS" "SOURCES;LIBS" ${ARGN})
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "Widgets$|Ui$")
      message(FATAL_ERROR "lab_add_core(${name}) links the window library ${lib}: use lab_add_ui")
    endif()
  endforeach()
  lab_add_library(${name} ALIAS ${ARG_ALIAS} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
endfunction()

# lab_add_ui(<name> ALIAS <Lab::XUi> SOURCES ... LIBS ...): a static library of windows over
# Qt Widgets, so that the window tests link the same windows as the program.
function(lab_add_ui name)
  cmake_parse_arguments(ARG "" "ALIAS" "SOURCES;LIBS" ${ARGN})
  lab_add_library(${name} ALIAS ${ARG_ALIAS} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} Qt6::Widgets)
endfunction()

# lab_ui_name(<var> <tool>): the name of a tool's window library without its prefix,
# "mailmark" giving MailmarkUi (target LabMailmarkUi, alias Lab::MailmarkUi).
function(lab_ui_name var tool)
  string(SUBSTRING ${tool} 0 1 initial)
  string(TOUPPER ${initial} initial)
  string(SUBSTRING ${tool} 1 -1 rest)
  set(${var} ${initial}${rest}Ui PARENT_SCOPE)
endfunction()

# lab_add_tool(<name> SOURCES ... LIBS ... [WINDOW ... WINDOW_LIBS ...]): one program, built
# to build/bin/<name>. With WINDOW, its window lives in the module build/bin/lib<name>_window.so
# built from those sources, which the program loads only when it opens its window (runToolMain).
function(lab_add_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;WINDOW;WINDOW_LIBS" ${ARGN})
  qt_add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  lab_target_defaults(${name})
  if(ARG_WINDOW)
    add_library(${name}_window MODULE ${ARG_WINDOW})
    target_link_libraries(${name}_window PRIVATE ${ARG_WINDOW_LIBS})
    set_target_properties(${name}_window PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    lab_target_defaults(${name}_window)
    add_dependencies(${name} ${name}_window)
  endif()
endfunction()

# lab_add_test(<name> SOURCES ... LIBS ...): one QtTest executable and its ctest entry,
# run on the offscreen platform so that window tests need no display.
function(lab_add_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  qt_add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/common/tests/support)
  lab_target_defaults(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LAB_BIN_DIR=${CMAKE_BINARY_DIR}/bin;LAB_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()

# lab_add_screen_test(<test> <case> SCREEN <json> [SCALE <factor>] FUNCTIONS ...): one more ctest
# entry <test>_<case> that runs the given functions of test <test> on an offscreen screen of
# the size and DPI in common/tests/screens/<json>, optionally with a desktop scale factor.
function(lab_add_screen_test test case)
  if(NOT TARGET ${test})
    return()
  endif()
  cmake_parse_arguments(ARG "" "SCREEN;SCALE" "FUNCTIONS" ${ARGN})
  set(screen ${PROJECT_SOURCE_DIR}/common/tests/screens/${ARG_SCREEN})
  add_test(NAME ${test}_${case} COMMAND ${test} ${ARG_FUNCTIONS})
  set(env "QT_QPA_PLATFORM=offscreen:configfile=${screen}")
  if(ARG_SCALE)
    list(APPEND env "QT_SCALE_FACTOR=${ARG_SCALE}")
  endif()
  set_tests_properties(${test}_${case} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
