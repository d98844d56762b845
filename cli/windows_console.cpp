/*
 * Puts the Windows console into the state the output needs for the program's life and restores it
 * afterwards, and tells whether standard error takes the progress line's escape sequences. On
 * other systems only the terminal test remains.
 */
#include "cli/windows_console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace ravlen::cli {

#ifdef _WIN32

ConsoleSession::ConsoleSession() {
  // Flushing first writes out what is already buffered before the streams switch to binary mode.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  outputCodePage_ = ::GetConsoleOutputCP();
  // A code page of 0 means there is no console, so nothing is changed here or restored in the
  // destructor.
  if (outputCodePage_ != 0) {
    ::SetConsoleOutputCP(CP_UTF8);
  }
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(error, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
      ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    // The old mode is kept only when this code switched it, so the destructor restores only what
    // was changed here.
    errorMode_ = mode;
    errorModeChanged_ = true;
  }
}

ConsoleSession::~ConsoleSession() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (errorModeChanged_) {
    ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), errorMode_);
  }
  if (outputCodePage_ != 0) {
    ::SetConsoleOutputCP(outputCodePage_);
  }
}

bool ErrorIsEscapeTerminal() {
  DWORD mode = 0;
  return ::_isatty(::_fileno(stderr)) != 0 &&
         ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) &&
         (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

#else

ConsoleSession::ConsoleSession() = default;
ConsoleSession::~ConsoleSession() = default;

bool ErrorIsEscapeTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

#endif

}  // namespace ravlen::cli
