#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "tests/tools/zelmo-standin/support/standin_process.h"

namespace ravlen::test {

// The demo account's personal folders on the stand-in.
inline constexpr const char* kContacts = "Persönliches Adressbuch";
inline constexpr const char* kCalendar = "Persönlicher Kalender";
inline constexpr const char* kTasks = "Persönliche Aufgaben";

// ravlen-cli against the stand-in server over loopback HTTPS, trusted through the test CA.
class ImportTest : public CliTest {
 protected:
  void TearDown() override;

  // Starts the stand-in with its data in a file of the test, and with `extra` arguments (fault
  // rules, a release), and empties the import journal. The demo account is demo / demo.
  void StartServer(const std::vector<std::string>& extra = {});
  // The same server again, with its data and at its address, with other `extra` arguments:
  // for the journal it is the same target.
  void RestartServer(const std::vector<std::string>& extra = {});
  const std::string& Url() const { return server_->url(); }

  // The trust in the test CA and the password, for ravlen-cli.
  ProcessOptions ServerOptions() const;
  // ravlen-cli import of a folder of `mailbox` ("Persönliche Ordner" of the demo when empty)
  // into the personal folder `target`, with more arguments after.
  ProcessResult Import(const std::string& folder, const std::string& target,
                       const std::vector<std::string>& more = {}, ProcessOptions options = {},
                       const std::string& mailbox = "");
  // The item list that `read` gives for a folder.
  std::vector<std::string> ReadEntries(const std::string& folder, const std::string& mailbox = "");

  // The records the server holds, in the order received, as `zelmo-standin dump` gives them.
  std::vector<nlohmann::json> StoredRecords(const std::string& application = "");
  // The request log lines of the server that hold `text` (a method, "METHOD ACCOUNT OUTCOME").
  std::vector<std::string> ServerLog(const std::string& text) const;
  // The same, once there are at least `count` (the server logs a call after answering it), or
  // after 10 seconds.
  std::vector<std::string> ServerLogOnceThereAre(const std::string& text, std::size_t count) const;

  void Launch(const std::string& listen, const std::vector<std::string>& extra);

  std::unique_ptr<standin_test::TempPath> db_;
  std::unique_ptr<standin_test::StandinProcess> server_;
};

// The arguments that put a mailbox before the command, or the demo's.
std::vector<std::string> MailboxArgs(const std::string& mailbox);

}  // namespace ravlen::test
