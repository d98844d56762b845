#include "in_process_standin.h"

#include <sstream>

#include "tools/zelmo-standin/dump.h"

namespace standin_test {

using namespace zelmo_standin;

InProcessStandin::InProcessStandin(const std::vector<std::string>& args) {
  // These come first and the caller's arguments follow them; port 0 leaves the choice of port to
  // the system, and port() reports the one the front end holds.
  std::vector<std::string> all = {"--listen", "127.0.0.1:0"};
  all.insert(all.end(), args.begin(), args.end());
  line_ = ParseCommandLine(all);
  // dbFile_ is declared before storage_, so it is destroyed after it and the temporary file
  // outlives the Storage that uses it.
  if (line_.db.empty()) {
    dbFile_ = std::make_unique<TempPath>(".db");
    line_.db = dbFile_->path();
  }
  storage_ = std::make_unique<Storage>(line_.db);
  // Each user argument becomes an account, and only the password's hash is stored.
  for (const UserArg& user : line_.users) {
    storage_->EnsureAccount(user.login, user.displayName, HashPassword(user.password));
  }
  service_ =
      std::make_unique<StandinService>(*storage_, ServiceConfig{line_.release, line_.faults});
  frontend_ = std::make_unique<HttpFrontend>(*service_, line_.listen, [this](const std::string& l) {
    std::lock_guard lock(logMutex_);
    log_.push_back(l);
  });
  // Bind runs on the constructing thread, before Run starts on the server thread.
  frontend_->Bind();
  thread_ = std::thread([this] {
    frontend_->Run();
    // Set only after Run has returned; the destructor keeps calling Stop until it sees this.
    finished_ = true;
  });
}

InProcessStandin::~InProcessStandin() {
  // Stopping only reaches a server that has started listening; repeat until it has.
  while (!finished_) {
    frontend_->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // By now Run has returned, so the join does not block for long.
  thread_.join();
}

std::vector<std::string> InProcessStandin::LogLines() const {
  std::lock_guard lock(logMutex_);
  return log_;
}

// Polls every 5 ms for up to 5 seconds, then returns whatever has arrived, which may still be
// fewer than `count` lines; callers check the size.
std::vector<std::string> InProcessStandin::WaitForLogLines(size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (LogLines().size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return LogLines();
}

std::vector<Json> InProcessStandin::Dump(const std::string& application) {
  std::ostringstream out;
  // A second, read-only Storage on the same file, separate from the one the service writes
  // through.
  Storage reader(line_.db, /*readOnly=*/true);
  DumpStorage(reader, application, out);
  std::vector<Json> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) {
    lines.push_back(Json::parse(line));
  }
  return lines;
}

std::size_t InProcessStandin::AcceptedConnections() {
  std::ostringstream out;
  Storage reader(line_.db, /*readOnly=*/true);
  DumpConnections(reader, out);
  // The connections dump is a single JSON object, and only its "accepted" member is read.
  return Json::parse(out.str())["accepted"].get<std::size_t>();
}

std::vector<Json> InProcessStandin::DumpRecords(const std::string& application) {
  std::vector<Json> records;
  for (Json& line : Dump(application)) {
    // Only entries whose "kind" is "record" are kept; all other dump lines are dropped.
    if (line["kind"] == "record") {
      records.push_back(std::move(line));
    }
  }
  return records;
}

}  // namespace standin_test
