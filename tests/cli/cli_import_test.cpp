// ravlen-cli import against the stand-in server over loopback HTTPS: what arrives, what fails
// and how it is reported, the log, a stop.

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_import_fixture.h"
#include "tools/zelmo-standin/secrets.h"

namespace ravlen::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// One line of --dry-run: the server call and what it would send.
struct SentLine {
  std::string method;
  std::string body;
};

std::vector<SentLine> ParseDryRun(const std::string& out) {
  std::vector<SentLine> sent;
  for (const std::string& line : Lines(out)) {
    const auto tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    sent.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return sent;
}

// Entries of an item list that the run sends: all but the empty ones.
std::size_t NonEmpty(const std::vector<std::string>& entries) {
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(),
                                                [](const auto& e) { return !ValueOf(e).empty(); }));
}

// The log lines that report a failed entry: "Item No. K"NAME..." with an error after the name.
std::set<std::size_t> FailedInLog(const std::string& log) {
  static const std::regex failure(
      R"re(^Item No\. (\d+)".*(", Response: |" -> (Picture Upload|Calendar-Event|Calendar-Exception|Task) Error: ))re");
  std::set<std::size_t> failed;
  std::size_t start = 0;
  while (start < log.size()) {
    const auto end = log.find("\r\n", start);
    const std::string line = log.substr(start, end - start);
    std::smatch m;
    if (std::regex_search(line, m, failure)) {
      EXPECT_TRUE(failed.insert(std::stoul(m[1])).second) << "logged twice: " << line;
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 2;
  }
  return failed;
}

// The lines of standard error that report a failed entry: all but the status texts.
std::vector<std::string> FailureLines(const std::string& err) {
  std::vector<std::string> failures;
  for (const std::string& line : Lines(err)) {
    bool status = false;
    for (const char* prefix : {"Importiere: ", "Der Server antwortet: ", "Zelmo 2.0 abgemeldet",
                               "Lese \"", "Einträge lesen", "Daten aus Outlook"}) {
      status |= line.starts_with(prefix);
    }
    if (!status && !line.ends_with(" ist als gelöscht markiert und wird nicht importiert!")) {
      failures.push_back(line);
    }
  }
  return failures;
}

// The demo mailbox's contact pictures: last name and SHA-256 of the picture file.
std::set<std::pair<std::string, std::string>> DemoPictures() {
  const json demo = json::parse(ReadFile(DemoMailbox()));
  std::set<std::pair<std::string, std::string>> pictures;
  for (const json& store : demo["stores"]) {
    for (const json& folder : store["folders"]) {
      if (store["name"] != "Persönliche Ordner" || folder["name"] != "Kontakte") {
        continue;
      }
      for (const json& item : folder["items"]) {
        for (const json& attachment : item.value("Attachments", json::array())) {
          if (attachment["FileName"] == "ContactPicture.jpg" && attachment.contains("file")) {
            const std::string bytes =
                ReadFile(DemoMailbox().parent_path() / attachment["file"].get<std::string>());
            pictures.emplace(item["LastName"], zelmo_standin::Sha256Hex(bytes));
          }
        }
      }
    }
  }
  return pictures;
}

TEST_F(ImportTest, EveryRecordOfTheDemoMailboxArrivesAsSent) {
  StartServer();
  const struct {
    std::string folder, target, application;
  } cases[] = {{"Kontakte", kContacts, "Addressbook"},
               {"Kalender", kCalendar, "Calendar"},
               {"Aufgaben", kTasks, "Tasks"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const ProcessResult dry = Import(c.folder, c.target, {"--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    ASSERT_THAT(StoredRecords(c.application), IsEmpty()) << "a dry run stores nothing";
    const std::vector<SentLine> sent = ParseDryRun(dry.out);

    const ProcessResult r = Import(c.folder, c.target);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "picture files left behind";
    const std::vector<std::string> entries = ReadEntries(c.folder);
    EXPECT_EQ(r.out, std::to_string(entries.size()) + " Einträge nach Zelmo 2.0 importiert\n");
    EXPECT_EQ(sent.size(), NonEmpty(entries));

    const std::vector<json> records = StoredRecords(c.application);
    std::size_t next = 0;
    std::string seriesUid;
    int pictures = 0;
    int exceptions = 0;
    for (const SentLine& line : sent) {
      if (line.method == "Zelmobase.uploadTempFile") {
        ++pictures;
        continue;
      }
      ASSERT_LT(next, records.size()) << "not stored: " << line.body;
      const json& stored = records[next++];
      std::string body = line.body;
      if (line.method == "Calendar.createRecurException") {
        ++exceptions;
        ASSERT_FALSE(seriesUid.empty());
        EXPECT_EQ(stored.value("series_uid", ""), seriesUid) << body;
        for (std::size_t at; (at = body.find("%%ZELMO20_UID%%")) != std::string::npos;) {
          body.replace(at, 15, seriesUid);
        }
      }
      json expected = json::parse(body);
      json got = stored["record"];
      if (expected.contains("jpegphoto")) {
        EXPECT_TRUE(stored.contains("picture")) << body;
        EXPECT_THAT(got["jpegphoto"].dump(), Not(HasSubstr("%%"))) << body;
        expected.erase("jpegphoto");
        got.erase("jpegphoto");
      }
      EXPECT_EQ(got, expected);
      if (line.method == "Calendar.saveEvent" && expected["rrule"].is_object()) {
        seriesUid = stored["uid"];
      }
    }
    EXPECT_EQ(next, records.size()) << "more stored than sent";
    if (c.application == "Addressbook") {
      std::set<std::pair<std::string, std::string>> arrived;
      for (const json& stored : records) {
        if (stored.contains("picture")) {
          arrived.emplace(stored["record"]["n_family"], stored["picture"]["sha256"]);
        }
      }
      EXPECT_EQ(arrived, DemoPictures()) << "pictures byte for byte";
      EXPECT_EQ(pictures, static_cast<int>(arrived.size()));
    }
    if (c.application == "Calendar") {
      EXPECT_GE(exceptions, 2);
    }
  }
}

TEST_F(ImportTest, DuplicateCheckRefusesKnownContactsUnlessIgnored) {
  StartServer();
  const std::string mailbox =
      WriteMailbox(
          Mailbox({Store("Ordner",
                         {Folder("Kontakte", 2, {NamedContact("Abel"), NamedContact("Berg")})})}))
          .string();
  ASSERT_EQ(Import("Kontakte", kContacts, {}, {}, mailbox).exitCode, 0);
  ASSERT_EQ(StoredRecords("Addressbook").size(), 2u);

  // The journal would skip both; --again sends them to the server's duplicate check.
  const ProcessResult again = Import("Kontakte", kContacts, {"--again"}, {}, mailbox);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.out,
            "0 von 2 Einträgen nach Zelmo 2.0 importiert, 2 fehlgeschlagen (siehe Protokoll)\n");
  EXPECT_THAT(again.err, HasSubstr("Der Eintrag \"Abel\" verursachte folgenden Fehler: "
                                   "Duplicate contact: \"Abel\""));
  EXPECT_EQ(StoredRecords("Addressbook").size(), 2u);

  const ProcessResult ignored =
      Import("Kontakte", kContacts, {"--again", "--ignore-duplicates"}, {}, mailbox);
  EXPECT_EQ(ignored.exitCode, 0) << ignored.err;
  EXPECT_EQ(StoredRecords("Addressbook").size(), 4u);
}

TEST_F(ImportTest, FailingCallsAreReportedAndLoggedAndNothingIsLost) {
  const struct {
    std::string folder, target, application, fault;
    // The fault only delays: the client gives up on the entry, which the server may still
    // store once the delay is over.
    bool late = false;
  } cases[] = {
      {"Kontakte", kContacts, "Addressbook", "Addressbook.saveContact:3:rpc-error"},
      // Every contact fails: the failures after the tenth (silent mode) are reported too.
      {"Kontakte", kContacts, "Addressbook", "Addressbook.saveContact:1:rpc-error"},
      {"Kontakte", kContacts, "Addressbook", "Zelmobase.uploadTempFile:2:html"},
      {"Kontakte", kContacts, "Addressbook", "Addressbook.saveContact:4:drop"},
      {"Kalender", kCalendar, "Calendar", "Calendar.saveEvent:3:empty"},
      {"Kalender", kCalendar, "Calendar", "Calendar.createRecurException:1:rpc-error"},
      {"Kalender", kCalendar, "Calendar", "Calendar.saveEvent:5:drop"},
      {"Aufgaben", kTasks, "Tasks", "Tasks.saveTask:2:html"},
      // A short time-out for this case only, yet long enough for the login under the
      // sanitizers; the client notices a wait beyond it within about a second.
      {"Aufgaben", kTasks, "Tasks", "Tasks.saveTask:8:slow:4000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    StartServer({"--fault", c.fault});
    const std::string log = (dir_ / "import.log").string();
    std::vector<std::string> args = {"--log", log};
    if (c.late) {
      args.insert(args.end(), {"--timeout", "1.5"});
    }
    const ProcessResult r = Import(c.folder, c.target, args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> entries = ReadEntries(c.folder);

    const std::set<std::size_t> failed = FailedInLog(ReadFile(log));
    EXPECT_FALSE(failed.empty());
    std::size_t records = 0, pictures = 0, failedRecords = 0, failedPictures = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (ValueOf(entries[k]).empty()) {
        EXPECT_EQ(failed.count(k), 0u) << "an empty entry is no failure";
        continue;
      }
      const bool picture = LabelOf(entries[k]).ends_with("(Bild)");
      ++(picture ? pictures : records);
      if (failed.contains(k)) {
        ++(picture ? failedPictures : failedRecords);
      }
    }
    // The contact of a picture that failed arrives without it, and the summary says so.
    EXPECT_EQ(r.out, std::to_string(NonEmpty(entries) - failed.size()) + " von " +
                         std::to_string(entries.size()) + " Einträgen nach Zelmo 2.0 importiert, " +
                         std::to_string(failed.size()) + " fehlgeschlagen (siehe Protokoll)" +
                         (failedPictures > 0
                              ? ", " + std::to_string(failedPictures) + " ohne Bild importiert"
                              : std::string()) +
                         "\n");
    const std::size_t stored = StoredRecords(c.application).size();
    if (c.late) {
      EXPECT_LE(stored, records);
      EXPECT_GE(stored + failedRecords, records);
    } else {
      EXPECT_EQ(stored + failedRecords, records);
    }
    // A picture whose contact failed still went up; the server's log shows each upload.
    const std::size_t uploaded =
        ServerLogOnceThereAre("Zelmobase.uploadTempFile demo ok ", pictures - failedPictures)
            .size();
    EXPECT_EQ(uploaded + failedPictures, pictures);
    // Each failure is one line on standard error.
    EXPECT_EQ(FailureLines(r.err).size(), failed.size()) << r.err;
    std::filesystem::remove(log);
  }
}

TEST_F(ImportTest, LogHoldsTheFailedEntryAndItsRecordInCrLfLines) {
  StartServer({"--fault", "Tasks.saveTask:2:rpc-error"});
  const std::string mailbox =
      WriteMailbox(Mailbox({Store("Ordner", {Folder("Aufgaben", 3,
                                                    {NamedTask("Erste"), NamedTask("Zweite"),
                                                     NamedTask("Dritte")})})}))
          .string();
  const ProcessResult dry = Import("Aufgaben", kTasks, {"--dry-run"}, {}, mailbox);
  const std::vector<SentLine> sent = ParseDryRun(dry.out);
  ASSERT_EQ(sent.size(), 3u) << dry.err;
  const std::vector<std::string> entries = ReadEntries("Aufgaben", mailbox);
  ASSERT_EQ(entries.size(), 3u);

  const std::string log = (dir_ / "ravlen.log").string();
  WriteFile(log, "what an earlier run left, longer than the new log will be\r\n");
  const ProcessResult r = Import("Aufgaben", kTasks, {"--log", log}, {}, mailbox);
  EXPECT_EQ(r.exitCode, 1);
  const std::string error =
      R"json({"error":{"code":-32603,"message":"Internal error: the server failed (simulated)"},"id":999})json";
  EXPECT_EQ(ReadFile(log), "Item No. 1\"" + LabelOf(entries[1]) + "\" -> Task Error: " + error +
                               "\r\n" + sent[1].body + "\r\n\r\n");
  EXPECT_THAT(Lines(r.err), testing::Contains(error));

  // A run without failures writes no log file.
  std::filesystem::remove(log);
  StartServer();
  EXPECT_EQ(Import("Aufgaben", kTasks, {"--log", log}, {}, mailbox).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(ImportTest, CtrlCStopsAfterTheCurrentEntryAndStillReportsLogsOutAndCleansUp) {
  // Every save takes a while, so the stop comes in the middle.
  StartServer({"--fault", "Addressbook.saveContact:1:slow:50"});
  const std::string log = (dir_ / "stop.log").string();
  const std::vector<std::string> entries = ReadEntries("Kontakte");
  ASSERT_GT(entries.size(), 12u);
  ProcessOptions options;
  options.interruptAfter = "Importiere: " + LabelOf(entries[6]) + "\n";
  const ProcessResult r = Import("Kontakte", kContacts, {"--log", log}, options);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.signal, 0);
  EXPECT_THAT(r.out, HasSubstr(" Einträge nach Zelmo 2.0 importiert - abgebrochen"));
  const std::size_t stored = StoredRecords("Addressbook").size();
  EXPECT_GE(stored, 3u);
  EXPECT_LT(stored * 2, entries.size()) << "stopped after the current entry, not at the end";
  EXPECT_THAT(ReadFile(log), HasSubstr("Import stopped before Item No. "));
  EXPECT_THAT(ServerLogOnceThereAre("Zelmobase.logout", 1), testing::SizeIs(1));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "picture files left behind";

  // A second Ctrl-C ends the program at once, here in the middle of a save that takes long.
  StartServer({"--fault", "Addressbook.saveContact:1:slow:2000"});
  ASSERT_TRUE(LabelOf(entries[0]).ends_with("(Bild)"));
  options.interruptAfter = "Importiere: " + LabelOf(entries[1]) + "\n";
  options.interrupts = 2;
  const ProcessResult twice = Import("Kontakte", kContacts, {}, options);
  EXPECT_EQ(twice.signal, SIGINT);
  EXPECT_THAT(twice.out, IsEmpty());
}

// The import keeps one connection to the server; when the server ends it, between entries or in
// the middle of one, nothing is lost and nothing arrives twice: every entry is stored once or
// reported as failed.
TEST_F(ImportTest, AKeptConnectionThatEndsLosesAndDoublesNothing) {
  const struct {
    const char* name;
    std::vector<std::string> server;
    bool failures;
  } cases[] = {
      {"one connection", {}, false},
      {"close after 3 requests", {"--max-requests", "3"}, false},
      // Every answer says "Connection: close".
      {"Connection: close", {"--max-requests", "1"}, false},
      // The connection is cut once the request is in, with no answer: the entry may have been
      // stored, so it is not sent again but reported.
      {"cut mid-request", {"--fault", "Addressbook.saveContact:4:drop"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer(c.server);
    const std::string log = (dir_ / "import.log").string();
    const ProcessResult r = Import("Kontakte", kContacts, {"--log", log});
    const std::vector<std::string> entries = ReadEntries("Kontakte");
    const std::set<std::size_t> failed = FailedInLog(ReadFile(log));
    std::size_t records = 0, failedRecords = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (!ValueOf(entries[k]).empty() && !LabelOf(entries[k]).ends_with("(Bild)")) {
        ++records;
        failedRecords += failed.count(k);
      }
    }
    const std::vector<json> stored = StoredRecords("Addressbook");
    EXPECT_EQ(stored.size() + failedRecords, records);
    std::set<std::string> distinct;
    for (const json& record : stored) {
      distinct.insert(record["record"].dump());
    }
    EXPECT_EQ(distinct.size(), stored.size()) << "a record arrived twice";
    if (c.failures) {
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_FALSE(failed.empty());
    }
    if (std::string(c.name) == "one connection") {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(standin_test::AcceptedConnections(db_->path()), 1u);
    }
    std::filesystem::remove(log);
  }
}

}  // namespace
}  // namespace ravlen::test
