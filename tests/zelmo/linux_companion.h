#pragma once

// For a test program under Wine: a program of the Linux side started through
// ravlen-wine-companion (tests/zelmo/companion), which stays as long as this object. See there
// why all talk goes through a loopback connection.
#ifdef _WIN32

#include <string>
#include <vector>

#include "tests/zelmo/loopback_socket.h"

namespace ravlen::test {

class TLinuxCompanion {
 public:
  // Starts the companion with these arguments and waits (boundedly) for its line.
  explicit TLinuxCompanion(const std::vector<std::string>& args);
  // Closing the connection ends the companion and what it started.
  ~TLinuxCompanion() = default;
  TLinuxCompanion(const TLinuxCompanion&) = delete;
  TLinuxCompanion& operator=(const TLinuxCompanion&) = delete;

  // The companion's line ("listening on ..."), or why there is none.
  const std::string& Line() const { return line_; }
  bool ready() const { return ready_; }

 private:
  enum class StartOutcome { kReady, kFailed, kListenerLost };
  StartOutcome Start(const std::vector<std::string>& args);

  TSocket control_;
  std::string line_;
  bool ready_ = false;
};

// Whether this program runs under Wine, which lacks a few things of Windows that some cases need.
bool RunningUnderWine();

// A file of the Linux side as this program names it (Wine's drive Z: is the root).
std::string WindowsPathOfHostFile(const std::string& unixPath);

}  // namespace ravlen::test

#endif  // _WIN32
