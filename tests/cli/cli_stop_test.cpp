// ravlen-cli when it is stopped or its surroundings fail: signals at every stage, a server that
// does not end its answer, a closed pipe, a log name that is no file, and server texts that
// could upset a terminal or the columns.

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_import_fixture.h"
#include "tests/support/result_text.h"
#include "tests/support/scoped_env.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;

// A mailbox with enough contacts, each with a picture, that a read takes a while.
json ManyPicturedContacts(int count) {
  std::vector<json> contacts;
  for (int i = 0; i < count; ++i) {
    json contact = NamedContact("Kontakt " + std::to_string(i));
    contact["HasPicture"] = true;
    contact["Attachments"] = json::array({{{"FileName", "ContactPicture.jpg"}, {"data", "QUJD"}}});
    contacts.push_back(contact);
  }
  return Mailbox({Store("Ordner", {Folder("Kontakte", 2, contacts)})});
}

// The first signal, Ctrl-C or SIGTERM, stops the run at the next entry: the summary, the log and
// the logout still come, and no picture is left.
TEST_F(ImportTest, TheFirstSignalStopsTheRunCleanly) {
  const std::vector<std::string> entries = ReadEntries("Kontakte");
  ASSERT_GT(entries.size(), 12u);
  for (const int signal : {SIGINT, SIGTERM}) {
    StartServer({"--fault", "Addressbook.saveContact:1:slow:50"});
    const std::string log = (dir_ / ("stop-" + std::to_string(signal) + ".log")).string();
    ProcessOptions options;
    options.interruptAfter = "Importiere: " + LabelOf(entries[6]) + "\n";
    options.interruptSignal = signal;
    const ProcessResult r = Import("Kontakte", kContacts, {"--log", log}, options);
    EXPECT_EQ(r.exitCode, 1) << signal << r.err;
    EXPECT_THAT(r.out, HasSubstr(" Einträge nach Zelmo 2.0 importiert - abgebrochen"));
    EXPECT_THAT(ReadFile(log), HasSubstr("Import stopped before Item No. "));
    EXPECT_THAT(ServerLogOnceThereAre("Zelmobase.logout", 1), testing::SizeIs(1));
    EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "picture files left behind";
  }
}

// A stop while the folder is still being read ends the command with its message; it still logs
// out and removes the pictures read so far.
TEST_F(ImportTest, AStopWhileReadingLogsOutAndRemovesThePictures) {
  StartServer();
  const std::filesystem::path mailbox = WriteMailbox(ManyPicturedContacts(3000));
  ProcessOptions options;
  options.interruptAfter = "Lese \"Kontakt 5\"";
  const ProcessResult r = Import("Kontakte", kContacts, {}, options, mailbox.string());
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("ravlen-cli: stopped on request"));
  EXPECT_THAT(ServerLogOnceThereAre("Zelmobase.logout", 1), testing::SizeIs(1));
  EXPECT_TRUE(StoredRecords("Addressbook").empty());
  EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "picture files left behind";
}

// A save that never ends (a server that trickles or hangs) does not hold the stop back: after a
// grace period the call under way is cut, and the run ends as stopped, logged out.
TEST_F(ImportTest, AStopCutsACallThatDoesNotEnd) {
  StartServer({"--fault", "Addressbook.saveContact:1:slow:30000"});
  const std::vector<std::string> entries = ReadEntries("Kontakte");
  ProcessOptions options;
  options.interruptAfter = "Importiere: " + LabelOf(entries[1]) + "\n";
  options.limit = std::chrono::seconds(20);
  const ProcessResult r = Import("Kontakte", kContacts, {}, options);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.out, HasSubstr("abgebrochen"));
  EXPECT_TRUE(StoredRecords("Addressbook").empty());
}

// `read --output`: a stopped read leaves the earlier file as it was, and nothing beside it.
TEST_F(CliTest, AStoppedReadLeavesTheEarlierOutputFile) {
  const std::filesystem::path mailbox = WriteMailbox(ManyPicturedContacts(3000));
  const std::string output = (dir_ / "items.txt").string();
  WriteFile(output, "earlier\n");
  ProcessOptions options;
  options.interruptAfter = "Lese \"Kontakt 5\"";
  const ProcessResult r = Run({"--mailbox", mailbox.string(), "read", "--store", "Ordner",
                               "--folder", "Kontakte", "--output", output},
                              options);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("stopped on request"));
  EXPECT_EQ(ReadFile(output), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists(output + ".part"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "picture files left behind";

  // Read to its end, the file is replaced.
  EXPECT_EQ(Run({"--demo", "read", "--store", "Persönliche Ordner", "--folder", "Aufgaben",
                 "--output", output})
                .exitCode,
            0);
  EXPECT_NE(ReadFile(output), "earlier\n");
}

// A reader that goes away makes every command end with its message and status 2.
TEST_F(ImportTest, AClosedPipeIsAFailureWithItsMessage) {
  StartServer();
  ProcessOptions closed = ServerOptions();
  closed.standardOutput = ProcessOptions::Output::BrokenPipe;
  const std::vector<std::vector<std::string>> commands = {
      {"--demo", "stores"},
      {"--demo", "read", "--store", "Persönliche Ordner", "--folder", "Kontakte"},
      {"containers", "--server", Url(), "--user", "demo", "--application", "Tasks"},
      {"--demo", "import", "--server", Url(), "--user", "demo", "--store", "Persönliche Ordner",
       "--folder", "Aufgaben", "--target", kTasks},
  };
  for (const auto& args : commands) {
    const ProcessResult r = Run(args, closed);
    EXPECT_EQ(r.signal, 0) << testing::PrintToString(args);
    EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args) << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr("cannot write")) << testing::PrintToString(args);
  }
}

// A log name that is a FIFO is refused at once, before anything is read or sent.
TEST_F(ImportTest, ALogThatIsNoFileIsRefusedWithoutBlocking) {
  StartServer();
  const std::string fifo = (dir_ / "log.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ProcessOptions options;
  options.limit = std::chrono::seconds(20);
  const ProcessResult r = Import("Aufgaben", kTasks, {"--log", fifo}, options);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("it is not a regular file"));
  EXPECT_TRUE(ServerLog("Tasks.saveTask").empty());
}

// Folder names and ids from the server cannot move the cursor or shift the columns.
TEST_F(ImportTest, ContainersShowsControlCharactersEscaped) {
  StartServer();
  {
    TZ20RpcOptions trusting;
    trusting.caFile = std::string(RAVLEN_TEST_CERT_DIR) + "/ca.pem";
    TZ20Rpc rpc(Url(), trusting);
    const Result<std::string> login = rpc.Login("demo", "demo");
    ASSERT_TRUE(login.ok()) << test::FailureText(login);
    const Result<std::string> added = rpc.AddContainer("Tasks", "Rot\x1b[31m\tTab", "personal");
    ASSERT_TRUE(added.ok()) << test::FailureText(added);
    (void)rpc.Logout();
  }
  const ProcessResult r =
      Run({"containers", "--server", Url(), "--user", "demo", "--application", "Tasks"},
          ServerOptions());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\tRot\\x1B[31m\\x09Tab\n"));
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  for (const std::string& line : Lines(r.out)) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
  }
}

// A stopped run with failures counts as imported only what the server stored: every second
// save refused, then Ctrl-C.
TEST_F(ImportTest, AStoppedRunCountsWhatArrivedFailedAndWasNotSent) {
  const std::vector<std::string> entries = ReadEntries("Aufgaben");
  ASSERT_GT(entries.size(), 7u);
  StartServer({"--fault", "Tasks.saveTask:2:rpc-error", "--fault", "*:1:slow:50"});
  ProcessOptions options;
  options.interruptAfter = "Importiere: " + LabelOf(entries[6]) + "\n";
  const ProcessResult r = Import("Aufgaben", kTasks, {}, options);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::string n = std::to_string(entries.size());
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(
      r.out, parts,
      std::regex("([0-9]+) von " + n +
                 " Einträgen nach Zelmo 2.0 importiert, ([0-9]+) fehlgeschlagen \\(siehe "
                 "Protokoll\\) - abgebrochen, ([0-9]+) von " +
                 n + " Einträgen nicht übertragen\n")))
      << r.out;
  const std::size_t arrived = std::stoul(parts[1]), failed = std::stoul(parts[2]),
                    notSent = std::stoul(parts[3]);
  EXPECT_GE(failed, 3u);
  EXPECT_GT(notSent, 0u);
  EXPECT_LE(arrived + failed + notSent, entries.size());
  // A call cut by the stop counts as failed; the server may still store it.
  const std::size_t stored = StoredRecords("Tasks").size();
  EXPECT_LE(arrived, stored);
  EXPECT_LE(stored, arrived + 1);
}

// kill -9 at random points, run after run, then a last run: every task arrives, and each kill
// doubles at most the one entry that was on its way when it came.
TEST_F(ImportTest, AKillAtAnyPointDoublesAtMostTheEntryOnItsWay) {
  constexpr int kTaskCount = 30;
  std::vector<json> tasks;
  for (int i = 0; i < kTaskCount; ++i) {
    tasks.push_back(NamedTask("Aufgabe " + std::to_string(i),
                              {{"EntryID", "ID-Aufgabe-" + std::to_string(i)}}));
  }
  const std::string mailbox =
      WriteMailbox(Mailbox({Store("Ordner", {Folder("Aufgaben", 3, tasks)})})).string();
  const std::vector<std::string> entries = ReadEntries("Aufgaben", mailbox);
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kTaskCount));
  StartServer({"--fault", "*:1:slow:20"});
  std::mt19937 random(20261218);
  std::size_t at = 0;
  int kills = 0;
  while (true) {
    // Each run starts where the journal says the last one ended; the kill comes a few entries on.
    at += std::uniform_int_distribution<std::size_t>(1, 6)(random);
    if (at >= entries.size()) {
      break;
    }
    ProcessOptions options;
    options.interruptAfter = "Importiere: " + LabelOf(entries[at]) + "\n";
    options.interruptSignal = SIGKILL;
    const ProcessResult killed = Import("Aufgaben", kTasks, {}, options, mailbox);
    ASSERT_EQ(killed.signal, SIGKILL) << "entry " << at << ": " << killed.out << killed.err;
    ++kills;
  }
  ASSERT_GT(kills, 2);
  const ProcessResult last = Import("Aufgaben", kTasks, {}, {}, mailbox);
  EXPECT_EQ(last.exitCode, 0) << last.err;
  std::map<std::string, int> stored;
  for (const json& record : StoredRecords("Tasks")) {
    ++stored[record["record"].value("summary", "")];
  }
  EXPECT_EQ(stored.size(), entries.size()) << "every task arrived";
  int doubles = 0;
  for (const auto& [summary, count] : stored) {
    EXPECT_LE(count, 2) << summary;
    doubles += count - 1;
  }
  EXPECT_LE(doubles, kills);
}

}  // namespace
}  // namespace ravlen::test
