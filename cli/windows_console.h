#pragma once

namespace ravlen::cli {

// For the life of the program on Windows: standard output and error in binary mode (lines end
// with LF, as on every other system), the console's output code page set to UTF-8 and its
// escape sequences for the progress line switched on; both are put back as they were at the
// end. Does nothing elsewhere.
class ConsoleSession {
 public:
  ConsoleSession();
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

 private:
#ifdef _WIN32
  unsigned int outputCodePage_ = 0;
  unsigned long errorMode_ = 0;
  bool errorModeChanged_ = false;
#endif
};

// True when standard error is a terminal that understands the escape sequences of the progress
// line ("\r\033[K").
bool ErrorIsEscapeTerminal();

}  // namespace ravlen::cli
