# Project helpers.

set(TOLVEX_TESTDATA ${CMAKE_SOURCE_DIR}/testdata)
# The sample corpus beside the source tree, or where -DTOLVEX_CORPUS=... says
# (a source tree in a folder of its own, such as a second work tree).
get_filename_component(TOLVEX_CORPUS_BESIDE ${CMAKE_SOURCE_DIR}/../shared/corpus ABSOLUTE)
set(TOLVEX_CORPUS ${TOLVEX_CORPUS_BESIDE} CACHE PATH "The sample corpus (shared/corpus)")

# tolvex_unity_build(<target>...): with TOLVEX_UNITY (the asan preset and the
# fuzz build) the target's sources compile in batches of eight, one unit
# each, so the headers they share are read once a batch. A source that
# cannot share a unit (a file-local name another source of the target uses
# too) is set SKIP_UNITY_BUILD_INCLUSION beside the target. For shared and
# object libraries only: in a static archive a batch is one member, so a
# test that needs one file of it would link the other seven as well.
option(TOLVEX_UNITY "Compile the libraries that allow it in batches of sources (unity build)" OFF)
function(tolvex_unity_build)
  if(TOLVEX_UNITY)
    set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# A deliverable shared library without the "lib" prefix: build/bin/<name>.so
function(tolvex_add_module name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE tolvex_platform)
endfunction()

# Test binaries share one precompiled header (GoogleTest and the standard
# headers most tests include), made by a host program that is built like a
# test binary, so the flags and definitions the header needs match: one host
# for the tests of tolvex_test_main, one per folder for other mains (Qt's
# test library defines the folder of the binary).
set(TOLVEX_TEST_DEFINITIONS TOLVEX_TESTDATA="${TOLVEX_TESTDATA}" TOLVEX_CORPUS="${TOLVEX_CORPUS}"
    TOLVEX_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
# Off by default under ccache, which caches no unit that uses a precompiled
# header unless its sloppiness has pch_defines and time_macros: there the
# cache serves the test units.
set(TOLVEX_TEST_PCH_DEFAULT ON)
if("${CMAKE_CXX_COMPILER_LAUNCHER}$ENV{CMAKE_CXX_COMPILER_LAUNCHER}" MATCHES "ccache"
   AND NOT "$ENV{CCACHE_SLOPPINESS}" MATCHES "pch_defines")
  set(TOLVEX_TEST_PCH_DEFAULT OFF)
endif()
option(TOLVEX_TEST_PCH "Share one precompiled GoogleTest header among the test binaries" ${TOLVEX_TEST_PCH_DEFAULT})
set(TOLVEX_TEST_PCH_HEADERS <gtest/gtest.h> <filesystem> <fstream>)
function(tolvex_test_pch target main)
  if(NOT TOLVEX_TEST_PCH)
    return()
  endif()
  set(host tolvex_test_pch_${main})
  if(NOT main STREQUAL "tolvex_test_main")
    file(RELATIVE_PATH folder ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    string(APPEND host "_${folder}")
  endif()
  if(NOT TARGET ${host})
    set(src ${CMAKE_BINARY_DIR}/tolvex_test_pch.cpp)
    if(NOT EXISTS ${src})
      file(WRITE ${src} "// Host of the test binaries' precompiled header.\n")
    endif()
    add_executable(${host} ${src})
    target_link_libraries(${host} PRIVATE tolvex_platform ${main} GTest::gtest Threads::Threads)
    set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
    target_compile_definitions(${host} PRIVATE ${TOLVEX_TEST_DEFINITIONS})
    target_precompile_headers(${host} PRIVATE ${TOLVEX_TEST_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# A GoogleTest binary registered with CTest. Every test binary gets its own
# temporary registry folder (see platform/testing/test_main.cpp).
#   tolvex_add_test(<name> SOURCES a.cpp b.cpp LIBS x y [LABELS l] [TIMEOUT s] [MAIN lib])
# (in shards when tolvex_test_shards(<name> n) came first)
# MAIN: the library with the test main (tolvex_test_main; the user-interface
# tests use tolvex_ui_test_main).
function(tolvex_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;MAIN" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  if(NOT T_MAIN)
    set(T_MAIN tolvex_test_main)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tolvex_platform ${T_MAIN} ${T_LIBS} GTest::gtest Threads::Threads)
  tolvex_test_pch(${name} ${T_MAIN})
  target_compile_definitions(${name} PRIVATE ${TOLVEX_TEST_DEFINITIONS})
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  get_property(shards GLOBAL PROPERTY TOLVEX_TEST_SHARDS_${name})
  if(NOT shards)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    add_test(NAME ${name}.${n}of${shards} COMMAND ${name})
    set_tests_properties(${name}.${n}of${shards} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# tolvex_test_shards(<name> <count>), before tolvex_add_test(<name> ...): the
# binary's tests run as <count> CTest tests <name>.1of<count>, ... , each a
# share of its test cases (GoogleTest's sharding), so a long binary does not
# hold the end of a parallel run.
function(tolvex_test_shards name count)
  set_property(GLOBAL PROPERTY TOLVEX_TEST_SHARDS_${name} ${count})
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake OPTIONAL)
