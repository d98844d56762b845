#include "cli_import_fixture.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace ravlen::test {

// An empty mailbox selects the demo mailbox with "--demo"; otherwise the path follows "--mailbox".
std::vector<std::string> MailboxArgs(const std::string& mailbox) {
  if (mailbox.empty()) {
    return {"--demo"};
  }
  return {"--mailbox", mailbox};
}

void ImportTest::TearDown() {
  // The server process is stopped before its database path is let go, since the process still uses
  // that file.
  server_.reset();
  db_.reset();
  CliTest::TearDown();
}

void ImportTest::StartServer(const std::vector<std::string>& extra) {
  server_.reset();
  // A new server may get an earlier one's port: what the journal says of that one is void.
  std::filesystem::remove_all(dir_ / "state");
  db_ = std::make_unique<standin_test::TempPath>(".db");
  // Port 0 lets the system choose a free port; the chosen one is read back later through
  // server_->port().
  Launch("127.0.0.1:0", extra);
}

void ImportTest::RestartServer(const std::vector<std::string>& extra) {
  // Port and URL are read before the reset destroys server_; the final assert checks that the new
  // process answers at the same address.
  const int port = server_->port();
  const std::string url = Url();
  server_.reset();
  Launch("127.0.0.1:" + std::to_string(port), extra);
  ASSERT_EQ(Url(), url);
}

void ImportTest::Launch(const std::string& listen, const std::vector<std::string>& extra) {
  const std::string certs = RAVLEN_TEST_CERT_DIR;
  std::vector<std::string> args = {"--listen",   listen,
                                   "--db",       db_->path(),
                                   "--tls-cert", certs + "/localhost.pem",
                                   "--tls-key",  certs + "/localhost-key.pem"};
  args.insert(args.end(), extra.begin(), extra.end());
  server_ = std::make_unique<standin_test::StandinProcess>(args);
  ASSERT_TRUE(server_->ready()) << server_->StderrText();
  ASSERT_TRUE(Url().starts_with("https://")) << Url();
}

ProcessOptions ImportTest::ServerOptions() const {
  ProcessOptions options;
  options.environment["RAVLEN_CA_FILE"] = std::string(RAVLEN_TEST_CERT_DIR) + "/ca.pem";
  options.environment["RAVLEN_PASSWORD"] = "demo";
  return options;
}

ProcessResult ImportTest::Import(const std::string& folder, const std::string& target,
                                 const std::vector<std::string>& more, ProcessOptions options,
                                 const std::string& mailbox) {
  // The caller's entries override the defaults by name: a caller's RAVLEN_PASSWORD replaces
  // "demo", while RAVLEN_CA_FILE is kept.
  ProcessOptions server = ServerOptions();
  for (const auto& [name, value] : options.environment) {
    server.environment[name] = value;
  }
  options.environment = server.environment;
  std::vector<std::string> args = MailboxArgs(mailbox);
  args.insert(args.end(), {"import", "--server", Url(), "--user", "demo", "--store",
                           mailbox.empty() ? "Persönliche Ordner" : "Ordner", "--folder", folder,
                           "--target", target});
  args.insert(args.end(), more.begin(), more.end());
  return Run(args, options);
}

std::vector<std::string> ImportTest::ReadEntries(const std::string& folder,
                                                 const std::string& mailbox) {
  std::vector<std::string> args = MailboxArgs(mailbox);
  args.insert(args.end(), {"read", "--store", mailbox.empty() ? "Persönliche Ordner" : "Ordner",
                           "--folder", folder});
  const ProcessResult r = Run(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A read leaves its pictures for a look; the imports after it are to leave nothing.
  for (const auto& entry : std::filesystem::directory_iterator(tmp_)) {
    std::filesystem::remove_all(entry.path());
  }
  return Lines(r.out);
}

std::vector<nlohmann::json> ImportTest::StoredRecords(const std::string& application) {
  std::vector<nlohmann::json> records;
  for (const zelmo_standin::Json& record : standin_test::DumpRecords(db_->path(), application)) {
    records.push_back(nlohmann::json::parse(record.dump()));
  }
  return records;
}

std::vector<std::string> ImportTest::ServerLogOnceThereAre(const std::string& text,
                                                           std::size_t count) const {
  // Polls every 20 ms for up to 10 seconds. At the deadline it returns whatever matched, possibly
  // fewer than count, so callers compare sizes themselves.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<std::string> lines = ServerLog(text);
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lines = ServerLog(text);
  }
  return lines;
}

std::vector<std::string> ImportTest::ServerLog(const std::string& text) const {
  std::vector<std::string> lines;
  // Each call rescans the whole stderr so far and keeps every line that holds text anywhere.
  std::istringstream in(server_->StderrText());
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace ravlen::test
