# Settings shared by every target of our own.

if(RAVLEN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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
# cases of another once more (CTest tells tests by name).
find_package(GTest QUIET)
function(ravlen_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK;TEST_PREFIX" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  ravlen_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  include(GoogleTest)
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  set(prefix)
  if(ARG_TEST_PREFIX)
    set(prefix TEST_PREFIX ${ARG_TEST_PREFIX})
  endif()
  gtest_discover_tests(${name} ${prefix} PROPERTIES LABELS ${ARG_LABEL} ${lock}
                       DISCOVERY_TIMEOUT 60)
endfunction()
