#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tools/zelmo-standin/json.h"

namespace standin_test {

// A fresh file name in a folder of its own, removed with the object (and with the files the
// database puts beside it).
class TempPath {
 public:
  explicit TempPath(const std::string& suffix);
  const std::string& path() const { return path_; }

 private:
  ravlen::test::TempFolder folder_{"standin-test"};
  std::string path_;
};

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
  pid_t pid() const { return pid_; }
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
  TempPath stderrFile_{".err"};
};

using RunResult = ravlen::test::ProcessResult;

// Runs zelmo-standin to its end (a dump, a usage error); killed after `limit`, which fails the
// test.
RunResult RunStandin(const std::vector<std::string>& args,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));

// The records that `zelmo-standin dump` finds in a data file, in the order received, of one
// application or of all.
// The connections that the server running on `db` has accepted, by `zelmo-standin dump`.
std::size_t AcceptedConnections(const std::string& db);

std::vector<zelmo_standin::Json> DumpRecords(const std::string& db,
                                             const std::string& application = "");

}  // namespace standin_test
