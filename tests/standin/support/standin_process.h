#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace standin_test {

// The zelmo-standin program running as a child process. Waits for its "listening on" line;
// stderr goes to a file the test can read.
class StandinProcess {
 public:
  explicit StandinProcess(std::vector<std::string> args);
  ~StandinProcess();
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  bool ready() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& url() const {
    return url_;
  }  // as printed, e.g. http://127.0.0.1:4711/index.php

  // Sends `signal` and waits; returns the exit code (128 + signal when it was killed).
  int Stop(int signal = SIGTERM);
  std::string StderrText() const;

 private:
  pid_t pid_ = -1;
  int port_ = -1;
  std::string url_;
  std::string stderrFile_;
};

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

// Runs zelmo-standin to its end (a dump, a usage error); killed after `limit`.
RunResult RunStandin(const std::vector<std::string>& args,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));

// A fresh path in the temporary folder, removed with the object.
class TempPath {
 public:
  explicit TempPath(const std::string& suffix);
  ~TempPath();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace standin_test
