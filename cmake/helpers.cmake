# Build helpers shared by the three parts.
#
# Build cost. Every library and test source parses the standard library and
# every test source GoogleTest; those headers never change, so they are
# precompiled once per build: corvane_lib_pch serves every library,
# corvane_test_pch every test binary. A target may reuse a precompiled header
# only when its compile flags and definitions are the owner's; CMake passes
# -Winvalid-pch, which with -Werror turns a mismatch into a build error
# instead of a silent fallback to parsing. The JSON library stays out of the
# precompiled headers: few sources include it, and loading it costs the others
# more than it saves.
#
# A clean build (CI's, which has no compiler cache) can compile the libraries
# the same way (CORVANE_UNITY_LIBS): most of a library source's compile time
# goes to instantiating and emitting the templates and inline functions of the
# project headers it shares with its neighbours, which a unity source does
# once for the batch (five calculator sources: 28 CPU s as one unity source,
# 51 s one by one). It stays off by default, as an edit then recompiles the
# whole batch. The file-local names of one library must therefore differ too
# (a helper that several files need belongs in a header they share), and a
# namespace-scope using-directive reaches the files batched after its own; a
# source that can't be batched sets SKIP_UNITY_BUILD_INCLUSION.
#
# The tests are also compiled as unity sources of CORVANE_UNITY_BATCH files
# each, so the project headers, and the templates they instantiate, are
# compiled once per batch instead of once per file. Files of one test binary
# therefore share a translation unit: file-local helpers that another file of
# the binary also defines must get distinct names (or a namespace named after
# the file).

# Standard headers common to the sources of the libraries and tests.
set(CORVANE_STD_PCH_HEADERS
  <algorithm> <array> <cstddef> <cstdint> <functional> <map> <memory> <optional>
  <span> <string> <string_view> <unordered_map> <unordered_set> <utility> <variant> <vector>)

# GCC 12's maybe-uninitialized analysis reports the moves of temporary player
# ids through std::optional and std::variant, which the tests build inline by
# the hundred, as reads of the alternatives not held; which test it reports
# depends on how the unity batches fall. The libraries keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(CORVANE_TEST_WARNING_OPTIONS -Wno-maybe-uninitialized)
else()
  set(CORVANE_TEST_WARNING_OPTIONS)
endif()

# The owners of the shared precompiled headers. Their compile definitions and
# options must be those of the targets that reuse them.
if(CORVANE_PCH)
  add_library(corvane_lib_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
  target_precompile_headers(corvane_lib_pch PRIVATE ${CORVANE_STD_PCH_HEADERS})

  add_library(corvane_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
  target_link_libraries(corvane_test_pch PRIVATE GTest::gtest)
  target_compile_definitions(corvane_test_pch PRIVATE CORVANE_REPLAY_DIR="${CORVANE_REPLAY_DIR}")
  target_precompile_headers(corvane_test_pch PRIVATE ${CORVANE_STD_PCH_HEADERS} <gtest/gtest.h>)
  target_compile_options(corvane_test_pch PRIVATE ${CORVANE_TEST_WARNING_OPTIONS})
endif()

# corvane_library(NAME SOURCES...): the static library of one facility.
function(corvane_library name)
  add_library(${name} STATIC ${ARGN})
  if(CORVANE_PCH)
    target_precompile_headers(${name} REUSE_FROM corvane_lib_pch)
  endif()
  if(CORVANE_UNITY_LIBS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVANE_UNITY_LIB_BATCH})
  endif()
endfunction()

# corvane_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest.
function(corvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE CORVANE_REPLAY_DIR="${CORVANE_REPLAY_DIR}")
  target_compile_options(${name} PRIVATE ${CORVANE_TEST_WARNING_OPTIONS})
  if(CORVANE_PCH)
    target_precompile_headers(${name} REUSE_FROM corvane_test_pch)
  endif()
  if(CORVANE_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVANE_UNITY_BATCH})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name}")
endfunction()

# Globs the sources of one facility folder; empty folders give an empty list.
function(corvane_glob out)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${ARGN})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# corvane_fuzz_targets(GLOB LIBS...): one libFuzzer executable per source the
# glob finds, named after the file, linked with LIBS; it knows the replay
# folder (CORVANE_REPLAY_DIR) for its fixtures.
function(corvane_fuzz_targets glob)
  corvane_glob(sources ${glob})
  foreach(src ${sources})
    get_filename_component(fname ${src} NAME_WE)
    add_executable(${fname} ${src})
    target_compile_options(${fname} PRIVATE -fsanitize=fuzzer)
    target_link_options(${fname} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${fname} PRIVATE ${ARGN})
    target_compile_definitions(${fname} PRIVATE CORVANE_REPLAY_DIR="${CORVANE_REPLAY_DIR}")
  endforeach()
endfunction()
