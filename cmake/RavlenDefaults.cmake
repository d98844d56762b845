# Settings shared by every target of our own.

if(RAVLEN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# With the fuzz targets every library is built once with libFuzzer's coverage, and the targets
# link the libraries instead of compiling their sources again.
if(RAVLEN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings as errors on our own code only; third-party headers come in as system includes.
# MSVC reads the sources as UTF-8 (they hold German texts) and follows the standard strictly.
# windows.h comes without its min and max macros, which would break std::min and std::max.
function(ravlen_target_defaults target)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE NOMINMAX)
  endif()
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX /utf-8 /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  endif()
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# A GoogleTest program registered with CTest. LABEL is "unit" for tests that run in-process
# (they also run under the sanitizers) or "integration" for tests that start other programs.
# RESOURCE_LOCK names something that the tests use alone: CTest never runs two tests that name
# the same lock at once. TEST_PREFIX goes before each test's name, for a program that runs the
# cases of another once more (CTest tells tests by name). ONE_PROCESS registers the program as
# one test that runs all its cases in one process: under Wine, a COM program started once per
# case meets COM's service (rpcss) starting and stopping, and then waits for seconds or hangs.
find_package(GTest QUIET)
function(ravlen_add_gtest name)
  cmake_parse_arguments(ARG "ONE_PROCESS" "LABEL;RESOURCE_LOCK;TEST_PREFIX"
                        "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  ravlen_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} ravlen_test_tree GTest::gtest GTest::gtest_main)
  include(GoogleTest)
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  set(prefix)
  if(ARG_TEST_PREFIX)
    set(prefix TEST_PREFIX ${ARG_TEST_PREFIX})
  endif()
  if(ARG_ONE_PROCESS)
    add_test(NAME ${ARG_TEST_PREFIX}${name} COMMAND ${name})
    set_tests_properties(${ARG_TEST_PREFIX}${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300)
    if(ARG_RESOURCE_LOCK)
      set_tests_properties(${ARG_TEST_PREFIX}${name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    return()
  endif()
  # A cross-built test program lists its cases when the tests run (under Wine), not while the
  # build runs.
  set(mode)
  if(CMAKE_CROSSCOMPILING)
    set(mode DISCOVERY_MODE PRE_TEST)
  endif()
  set(environment)
  if(ARG_ENVIRONMENT)
    set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} ${prefix} PROPERTIES LABELS ${ARG_LABEL} ${lock} ${environment}
                       DISCOVERY_TIMEOUT 60 ${mode})
endfunction()

# A library exports only its own folder: its users include "folder/file.h" through a folder of
# the build that holds nothing but a link to it, so an include from a library that is not linked
# fails to build. Hosts without symbolic links (Windows) fall back to the whole source tree; the
# Linux builds keep the layering there.
function(ravlen_export_folder target folder)
  if(CMAKE_HOST_WIN32)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    endif()
    return()
  endif()
  set(root ${PROJECT_BINARY_DIR}/exports/${target})
  set(link ${root}/${folder})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# A libFuzzer target over the libraries it links, run by the tests for a bounded time (label
# "fuzz") with a fixed seed, so that the same code meets the same inputs and a new finding points
# at a change. New finds go into the build folder; the committed seeds are only read.
function(ravlen_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "SEEDS;SECONDS;TIMEOUT" "SOURCES;LIBRARIES;OPTIONS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  ravlen_target_defaults(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} ravlen_test_tree)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name}
    COMMAND ${name} -seed=1 -max_total_time=${ARG_SECONDS} -timeout=10 -rss_limit_mb=2048
            ${ARG_OPTIONS} -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${corpus} ${ARG_SEEDS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
