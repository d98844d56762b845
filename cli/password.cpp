#include "cli/password.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/command_error.h"

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace ravlen::cli {
namespace {

constexpr const char* kPasswordVariable = "RAVLEN_PASSWORD";

bool InputIsTerminal() {
#ifdef _WIN32
  return ::_isatty(::_fileno(stdin)) != 0;
#else
  return ::isatty(STDIN_FILENO) == 1;
#endif
}

// Turns the terminal's echo off for its lifetime.
class EchoOff {
 public:
  EchoOff() {
#ifdef _WIN32
    input_ = ::GetStdHandle(STD_INPUT_HANDLE);
    active_ = ::GetConsoleMode(input_, &saved_) &&
              ::SetConsoleMode(input_, saved_ & ~DWORD{ENABLE_ECHO_INPUT});
#else
    active_ = ::tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (active_) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      quiet.c_lflag |= ECHONL;
      active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
#endif
  }
  ~EchoOff() {
    if (!active_) {
      return;
    }
#ifdef _WIN32
    ::SetConsoleMode(input_, saved_);
#else
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
#endif
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const {
    return active_;
  }

 private:
  bool active_ = false;
#ifdef _WIN32
  HANDLE input_ = nullptr;
  DWORD saved_ = 0;
#else
  termios saved_{};
#endif
};

std::string FirstLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) {
    throw CommandError(
        "no password: set RAVLEN_PASSWORD, or give it as the first line of standard input",
        ErrorKind::Usage);
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

// Waits until the terminal holds a line, looking for a stop request meanwhile: the signal's
// handler lets the read go on, so without this a Ctrl-C would do nothing until Enter.
void AwaitLine(const InterruptRequest& interrupt) {
#ifdef _WIN32
  (void)interrupt;  // the console's read returns at Ctrl-C by itself
#else
  for (;;) {
    interrupt.ThrowIfRequested();
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 200) != 0) {
      interrupt.ThrowIfRequested();
      return;  // a line, the end, or an error: the read tells which
    }
  }
#endif
}

}  // namespace

std::string ReadPassword(const std::string& user, const std::string& server,
                         const InterruptRequest& interrupt) {
  if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
    return fromEnvironment;
  }
  if (!InputIsTerminal()) {
    return FirstLine(std::cin);
  }
  std::cerr << "Password for " << user << " at " << server << ": " << std::flush;
  const EchoOff echoOff;
  if (!echoOff.active()) {
    throw CommandError("cannot turn off the terminal's echo to ask for the password",
                       ErrorKind::Usage);
  }
  AwaitLine(interrupt);
  std::string password;
  try {
    password = FirstLine(std::cin);
  } catch (const CommandError&) {
    interrupt.ThrowIfRequested();  // the stop cut the read: say so rather than "no password"
    throw;
  }
  interrupt.ThrowIfRequested();
#ifdef _WIN32
  std::cerr << '\n';  // the console swallowed the Enter with the echo
#endif
  return password;
}

}  // namespace ravlen::cli
