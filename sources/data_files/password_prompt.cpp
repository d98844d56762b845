// Where the password of a protected data file comes from.
#include <cstdio>
#include <optional>
#include <string>

#include "sources/data_files/data_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace ravlen::data_files {

std::optional<std::string> PasswordFromTerminal(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return std::nullopt;
#else
  // Asked on the controlling terminal, without echo, as a logon dialog would.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    return std::nullopt;
  }
  termios saved{};
  const bool canHide = tcgetattr(tty, &saved) == 0;
  const std::string prompt = "Password for \"" + path + "\": ";
  if (write(tty, prompt.data(), prompt.size()) < 0) {
    close(tty);
    return std::nullopt;
  }
  if (canHide) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  std::string password;
  char c = 0;
  bool ended = false;
  while (read(tty, &c, 1) == 1) {
    if (c == '\n' || c == '\r') {
      ended = true;
      break;
    }
    password += c;
  }
  if (canHide) {
    tcsetattr(tty, TCSAFLUSH, &saved);
  }
  // The line break the hidden input did not echo; the answer counts even if it cannot be shown.
  [[maybe_unused]] const ssize_t shown = write(tty, "\n", 1);
  close(tty);
  if (!ended && password.empty()) {
    return std::nullopt;
  }
  return password;
#endif
}

}  // namespace ravlen::data_files
