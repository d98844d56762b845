#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standin_process.h"
#include "tools/zelmo-standin/command_line.h"
#include "tools/zelmo-standin/http_frontend.h"
#include "tools/zelmo-standin/service.h"
#include "tools/zelmo-standin/storage.h"

namespace standin_test {

// The stand-in's own parts serving on a loopback port inside the test process, so the
// sanitizers see the server side too. Configured like the program, from command-line arguments;
// without --db it keeps its data in a temporary file, so that Dump() can read it.
class InProcessStandin {
 public:
  explicit InProcessStandin(const std::vector<std::string>& args = {});
  ~InProcessStandin();

  int port() const { return frontend_->port(); }
  std::vector<std::string> LogLines() const;
  // The log line of a request is written just after its answer: give it a moment to arrive.
  std::vector<std::string> WaitForLogLines(size_t count) const;
  // What `zelmo-standin dump` prints, one parsed line per entry; read through a connection of
  // its own, as the dump command does, so it may run while requests are served.
  std::vector<zelmo_standin::Json> Dump(const std::string& application = "");
  std::vector<zelmo_standin::Json> DumpRecords(const std::string& application = "");
  // What `zelmo-standin dump --connections` reports.
  std::size_t AcceptedConnections();

 private:
  std::unique_ptr<TempPath> dbFile_;
  zelmo_standin::CommandLine line_;
  std::unique_ptr<zelmo_standin::Storage> storage_;
  std::unique_ptr<zelmo_standin::StandinService> service_;
  std::unique_ptr<zelmo_standin::HttpFrontend> frontend_;
  std::thread thread_;
  std::atomic<bool> finished_ = false;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
};

}  // namespace standin_test
