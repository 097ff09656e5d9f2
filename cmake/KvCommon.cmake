# Warnings, sanitizers and the helpers every component uses.

add_compile_options(-Wall -Wextra)

# __FILE__ (gtest's failure messages, assert) names files relative to the
# source root: a unity batch includes its files by absolute path, and the
# clone's folder would otherwise reach the object and so the compiler cache
# key. ccache hashes only the option's name, not its paths, so clones in
# different folders share entries.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(KV_WERROR)
  add_compile_options(-Werror)
endif()

# A faster linker than ld.bfd (KV_LINKER=lld or mold), when the compiler takes it.
if(KV_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=${KV_LINKER} KV_HAVE_LINKER)
  if(KV_HAVE_LINKER)
    add_link_options(-fuse-ld=${KV_LINKER})
  else()
    message(WARNING "linker ${KV_LINKER} not usable; keeping the default")
  endif()
endif()

# Rewritten at every configure; kv_fuzzer appends to it.
file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "")

# The fuzzing build instruments every library, so coverage guides the fuzzers
# through our own code and not only through their entry files.
if(KV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Test code never reaches a fuzzer: its coverage counters would only cost
# compile and link time (a sixth of a test batch's compile, a larger object).
function(kv_no_fuzz_coverage target)
  if(KV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# kv_generator_loops(<target>...)
# The model generators' loops and the test pages' renderer are most of a
# checked build's test time: in the sanitizer builds their own code compiles
# at -O2, still instrumented, and without the fuzzers' coverage counters,
# since no fuzzer gains from reaching it.
function(kv_generator_loops)
  foreach(target IN LISTS ARGN)
    if(KV_SANITIZE OR KV_TSAN)
      target_compile_options(${target} PRIVATE -O2)
    endif()
    kv_no_fuzz_coverage(${target})
  endforeach()
endfunction()

# kv_hand_tool(<target>...)
# Programs run by hand (model generators, corpus and sample writers): no test
# runs them, so the sanitizer builds leave them out of `all`. The normal build
# still compiles them.
function(kv_hand_tool)
  if(KV_SANITIZE OR KV_TSAN)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()

if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang's check of calls through function pointers compares type records
    # that each shared object keeps to itself, so every call across a dlsym
    # boundary is reported, and the records are exported besides. GCC has no
    # such check; all the others stay.
    add_compile_options(-fno-sanitize=function)
  endif()
endif()

# ThreadSanitizer excludes the other two; scripts/test.sh builds and runs the
# tests labelled tsan with it.
if(KV_TSAN)
  if(KV_SANITIZE)
    message(FATAL_ERROR "KV_TSAN and KV_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# kv_shared_library(<target> SOURCES ... [LIBS ...] [EXPORT_MAP <file>])
# A shared object that exports only what it marks with default visibility and
# resolves every symbol at link time. Standard-library template instances have
# default visibility whatever the preset; a version script (EXPORT_MAP, a
# path in this folder) lists the exports and keeps everything else local.
function(kv_shared_library target)
  cmake_parse_arguments(A "" "EXPORT_MAP" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  if(NOT KV_SANITIZE AND NOT KV_TSAN)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  if(A_EXPORT_MAP)
    set(map ${CMAKE_CURRENT_SOURCE_DIR}/${A_EXPORT_MAP})
    target_link_options(${target} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()

# Library and program files compile in batches too (unity builds): each batch
# parses the shared headers once. A target or file that cannot share a unit
# opts out with the UNITY_BUILD target property or SKIP_UNITY_BUILD_INCLUSION
# source property; files with options of their own compile alone anyway.
# Files of one batch keep their file-local names distinct, and a file leaves
# no macro defined and no using-directive at namespace scope behind it
# (scripts/check_unity.sh).
set(KV_UNITY_BATCH 8 CACHE STRING "Library files compiled together in one unit (1: each alone)")
if(KV_UNITY_BATCH GREATER 1)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KV_UNITY_BATCH})
endif()

set(KV_SANITIZER_TIMEOUT_FACTOR 3)
set(KV_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one unit (1: each alone)")

# kv_test(<name> SOURCES ... [LIBS ...] [ENV VAR=VALUE ...] [LABELS ...] [COST <s>] [NO_PCH])
# One GoogleTest binary, registered with CTest as one test. A test labelled
# tsan joins the target tsan_tests, which the ThreadSanitizer run builds.
# COST (its seconds of CPU in the sanitizer build) starts a long test early:
# a fresh build folder has no timings of earlier runs, and a long test
# started last leaves the other cores idle. NO_PCH keeps a test whose
# libraries impose options of their own (Qt's position-independent code)
# off the shared precompiled header, which needs the options it was built with.
add_custom_target(tsan_tests)

# gtest and gmock are most of what a test file parses: every test target
# reuses one precompiled header of them, built by kv_test_pch with the test
# targets' own options (-O0, no fuzzer coverage, a position-independent
# executable), which a precompiled header must share with its users.
# The header embeds this build folder's paths, so it is not taken from the
# compiler cache (a header from another clone would name files that are not
# there). The cache instead hashes a checksum beside it of the preprocessed
# headers, the same in every clone, so the test files of a fresh clone still
# compile from the cache; ccache needs to be told to, through the settings
# kv_test passes to it. KV_TEST_PCH=OFF builds without the header. Only
# clang gains from it (a third to two thirds of a test unit's compile): GCC's
# header is a hundred megabytes that each unit loads for about what it saves.
option(KV_TEST_PCH "Tests share a precompiled header of gtest and gmock (clang)" ON)
if(KV_BUILD_TESTS AND KV_TEST_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(kv_test_pch ${CMAKE_CURRENT_LIST_DIR}/test_pch_main.cc)
  set_target_properties(kv_test_pch PROPERTIES KV_TEST_TARGET TRUE  # outside the layering
                                               UNITY_BUILD OFF
                                               CXX_COMPILER_LAUNCHER ""
                                               EXCLUDE_FROM_ALL TRUE)
  target_compile_options(kv_test_pch PRIVATE -O0)
  kv_no_fuzz_coverage(kv_test_pch)
  target_link_libraries(kv_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(kv_test_pch PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>")
  set(pch_dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/kv_test_pch.dir)
  add_custom_command(TARGET kv_test_pch POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSTD=${CMAKE_CXX_STANDARD}
            -DHEADER=${pch_dir}/cmake_pch.hxx
            -DSUM=${pch_dir}/cmake_pch.hxx.pch.sum -P ${CMAKE_CURRENT_LIST_DIR}/test_pch_sum.cmake
    VERBATIM)
endif()

function(kv_test name)
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "NO_PCH" "TIMEOUT;COST" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  set(pch OFF)
  if(TARGET kv_test_pch AND NOT A_NO_PCH)
    set(pch ON)
  endif()
  set(c_sources ${A_SOURCES})
  list(FILTER c_sources INCLUDE REGEX "\\.c$")
  if(c_sources AND pch)
    # The shared header is C++ alone, and a target that reuses it must use it
    # in every language: its C files (headers checked as C) compile apart.
    list(FILTER A_SOURCES EXCLUDE REGEX "\\.c$")
    add_library(${name}_c OBJECT ${c_sources})
    set_property(TARGET ${name}_c PROPERTY KV_TEST_TARGET TRUE)  # outside the layering
    target_compile_options(${name}_c PRIVATE -O0)
    kv_no_fuzz_coverage(${name}_c)
    target_link_libraries(${name}_c PRIVATE ${A_LIBS})  # their include folders
    list(APPEND A_SOURCES $<TARGET_OBJECTS:${name}_c>)
  endif()
  add_executable(${name} ${A_SOURCES})
  set_property(TARGET ${name} PROPERTY KV_TEST_TARGET TRUE)  # outside the layering
  # Test code is most of what a build compiles, and optimising it buys
  # nothing: the code under test keeps the build's own level.
  target_compile_options(${name} PRIVATE -O0)
  kv_no_fuzz_coverage(${name})
  # Test files share their heavy headers (gtest, gmock, the standard library):
  # compiled a few at a time they are parsed once per batch, not once per file.
  # Moderate batches keep the build parallel. The files of one test binary
  # therefore keep their file-local names distinct (a named namespace each).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                                           UNITY_BUILD_BATCH_SIZE ${KV_TEST_UNITY_BATCH})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(pch)
    target_precompile_headers(${name} REUSE_FROM kv_test_pch)
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
      # Without these, ccache compiles a file that uses a precompiled header
      # but does not cache it.
      set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
        "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;CCACHE_PCH_EXTSUM=1;${CMAKE_CXX_COMPILER_LAUNCHER}")
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(A_ENV)
    # Set apart: ENVIRONMENT is itself a list and would not survive expansion.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENV}")
  endif()
  set(props "")
  if(A_TIMEOUT)
    # Sanitizers slow a program several times over; a timeout guards against hangs.
    if(KV_SANITIZE OR KV_TSAN)
      math(EXPR A_TIMEOUT "${A_TIMEOUT} * ${KV_SANITIZER_TIMEOUT_FACTOR}")
    endif()
    list(APPEND props TIMEOUT ${A_TIMEOUT})
  endif()
  if(A_COST)
    list(APPEND props COST ${A_COST})
  endif()
  if(props)
    set_tests_properties(${name} PROPERTIES ${props})
  endif()
  if(A_LABELS)
    # Set apart, as ENVIRONMENT: several labels are a list of their own.
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
    if("tsan" IN_LIST A_LABELS)
      add_dependencies(tsan_tests ${name})
    endif()
  endif()
endfunction()

# kv_export_test(<name> LIBRARIES <file>... EXPECTED <symbol>... [LABELS ...])
# A CTest test that fails unless each shared object defines exactly the
# expected dynamic symbols (cmake/check_exports.cmake).
function(kv_export_test name)
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBRARIES;EXPECTED;LABELS" ${ARGN})
  string(JOIN "|" files ${A_LIBRARIES})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} "-DLIBRARY=${files}" "-DEXPECTED=${A_EXPECTED}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# kv_fuzzer(<name> SOURCES ... [LIBS ...] [DEFINITIONS ...] CORPUS <dir> [CORPUS <dir>...])
# A libFuzzer target (LLVMFuzzerTestOneInput). In every build it is linked with
# a replay driver and its corpus folders become one CTest test, so seeds and
# crashers stay regression tests under ASan. With KV_FUZZ and clang it is also
# built as a real fuzzer <name>_fuzz (target fuzz_all); scripts/test.sh gives
# each a short run over a copy of its corpus, unless REPLAY_ONLY holds it back
# (a known finding not yet mended; its seeds still replay).
# The entry files compile once, into <name>_entry, which both link.
add_custom_target(fuzz_all)
function(kv_fuzzer name)
  cmake_parse_arguments(A "REPLAY_ONLY" "" "SOURCES;LIBS;CORPUS;DEFINITIONS" ${ARGN})
  set(real_fuzzer OFF)
  if(KV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(real_fuzzer ON)
  endif()
  if(NOT KV_BUILD_TESTS AND NOT real_fuzzer)
    return()
  endif()
  add_library(${name}_entry OBJECT ${A_SOURCES})
  set_property(TARGET ${name}_entry PROPERTY KV_TEST_TARGET TRUE)  # outside the layering
  target_link_libraries(${name}_entry PRIVATE ${A_LIBS})  # their include folders
  if(A_DEFINITIONS)
    target_compile_definitions(${name}_entry PRIVATE ${A_DEFINITIONS})
  endif()
  if(KV_BUILD_TESTS)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cc
                           $<TARGET_OBJECTS:${name}_entry>)
    set_property(TARGET ${name} PROPERTY KV_TEST_TARGET TRUE)  # outside the layering
    kv_no_fuzz_coverage(${name})
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    add_test(NAME ${name} COMMAND ${name} ${A_CORPUS})
    set_tests_properties(${name} PROPERTIES LABELS fuzz)
  endif()
  if(real_fuzzer)
    # Compiled with the build's fuzzer-no-link, the entry objects carry the
    # same coverage as a -fsanitize=fuzzer compile; the link adds libFuzzer.
    add_executable(${name}_fuzz $<TARGET_OBJECTS:${name}_entry>)
    set_property(TARGET ${name}_fuzz PROPERTY KV_TEST_TARGET TRUE)  # outside the layering
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzz PRIVATE ${A_LIBS})
    add_dependencies(fuzz_all ${name}_fuzz)
    if(NOT A_REPLAY_ONLY)
      file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${name}_fuzz;${A_CORPUS}\n")
    endif()
  endif()
endfunction()

# kv_add_subfolders()
# Adds every subfolder of the current source folder that has a
# CMakeLists.txt, in name order: each is one program or group of programs.
function(kv_add_subfolders)
  file(GLOB subdirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT subdirs)
  foreach(dir IN LISTS subdirs)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
