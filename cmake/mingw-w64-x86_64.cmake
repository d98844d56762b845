# Cross-building for 64-bit Windows with Debian's mingw-w64 (the -posix compilers, for
# std::thread and friends). Programs are linked statically so that they run without DLLs, and
# CTest runs them under Wine. Libraries built for the target (GoogleTest, the JSON headers) are
# looked for below RAVLEN_WINDOWS_PREFIX and the compiler's own folder only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(RAVLEN_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(RAVLEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RAVLEN_WINE})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${RAVLEN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RAVLEN_WINDOWS_PREFIX)
