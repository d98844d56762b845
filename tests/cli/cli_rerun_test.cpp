// ravlen-cli import run again after a run that failed in part or was stopped: the second run
// sends exactly what did not arrive, so that the server holds every entry of the demo mailbox
// once; the journal command lists and forgets targets.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/file_lock.h"
#include "cli_import_fixture.h"
#include "tests/support/mailbox_builder.h"
#include "tests/support/temp_folder.h"

namespace ravlen::test {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::StartsWith;

// A record as it is compared: without the picture's file reference and the series links,
// which the server fills.
std::string Normal(json record) {
  for (const char* member : {"jpegphoto", "uid", "recurid"}) {
    record.erase(member);
  }
  return record.dump();
}

// What a dry run would send, as records in their normal form, and for each changed occurrence
// the series it belongs to: the event saved last before it (the stand-in gives a changed
// occurrence its series' uid).
struct Expected {
  std::multiset<std::string> records;
  std::multiset<std::pair<std::string, std::string>> occurrences;  // (occurrence, series)
  std::size_t pictures = 0;
};

Expected FromDryRun(const std::string& out) {
  Expected expected;
  std::string series;
  for (const std::string& line : Lines(out)) {
    const auto tab = line.find('\t');
    const std::string method = line.substr(0, tab);
    if (method == "Zelmobase.uploadTempFile") {
      continue;
    }
    const json record = json::parse(line.substr(tab + 1));
    expected.records.insert(Normal(record));
    expected.pictures += record.contains("jpegphoto") ? 1 : 0;
    if (method == "Calendar.saveEvent") {
      series = Normal(record);
    } else if (method == "Calendar.createRecurException") {
      expected.occurrences.emplace(Normal(record), series);
    }
  }
  return expected;
}

// What the server holds, in the same form; each changed occurrence with the event its
// series_uid names.
Expected Stored(const std::vector<json>& stored) {
  Expected held;
  std::map<std::string, std::string> byUid;
  for (const json& r : stored) {
    if (!r.contains("series_uid") && r.contains("uid") && r["uid"].is_string()) {
      byUid.emplace(r["uid"], Normal(r["record"]));
    }
  }
  for (const json& r : stored) {
    held.records.insert(Normal(r["record"]));
    held.pictures += r.contains("picture") ? 1 : 0;
    if (r.contains("series_uid")) {
      held.occurrences.emplace(Normal(r["record"]), byUid[r["series_uid"]]);
    }
  }
  return held;
}

TEST_F(ImportTest, ARerunAfterFailuresOrAStopSendsExactlyWhatDidNotArrive) {
  const struct {
    std::string folder, target, application, saveMethod;
    std::vector<std::string> fault;
    // Ctrl-C once this entry is being sent; -1: no stop.
    int stopAt = -1;
  } cases[] = {
      {"Kontakte",
       kContacts,
       "Addressbook",
       "Addressbook.saveContact",
       {"--fault", "Addressbook.saveContact:3:rpc-error"}},
      {"Kontakte",
       kContacts,
       "Addressbook",
       "Addressbook.saveContact",
       {"--fault", "Addressbook.saveContact:4:drop"}},
      {"Kontakte",
       kContacts,
       "Addressbook",
       "Addressbook.saveContact",
       {"--fault", "Addressbook.saveContact:1:slow:50"},
       6},
      {"Kalender", kCalendar, "Calendar", "Calendar.", {"--fault", "Calendar.saveEvent:3:drop"}},
      {"Kalender",
       kCalendar,
       "Calendar",
       "Calendar.",
       {"--fault", "Calendar.createRecurException:1:rpc-error"}},
      {"Kalender", kCalendar, "Calendar", "Calendar.", {"--fault", "*:1:slow:50"}, 5},
      {"Aufgaben", kTasks, "Tasks", "Tasks.saveTask", {"--fault", "Tasks.saveTask:2:rpc-error"}},
      {"Aufgaben", kTasks, "Tasks", "Tasks.saveTask", {"--fault", "Tasks.saveTask:1:slow:50"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.back() + (c.stopAt >= 0 ? " and a stop" : ""));
    StartServer(c.fault);
    const std::vector<std::string> entries = ReadEntries(c.folder);
    const ProcessResult dry = Import(c.folder, c.target, {"--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    const Expected expected = FromDryRun(dry.out);

    ProcessOptions options;
    if (c.stopAt >= 0) {
      options.interruptAfter = "Importiere: " + LabelOf(entries[c.stopAt]) + "\n";
    }
    const ProcessResult first = Import(c.folder, c.target, {}, options);
    EXPECT_EQ(first.exitCode, 1) << first.err;
    const std::size_t arrived = StoredRecords(c.application).size();
    ASSERT_LT(arrived, expected.records.size()) << "the first run left something out";

    RestartServer();
    const ProcessResult second = Import(c.folder, c.target);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_THAT(second.err, HasSubstr(" Einträgen wurden bereits am "));
    EXPECT_THAT(second.out, HasSubstr(" von " + std::to_string(entries.size()) +
                                      " Einträgen nach Zelmo 2.0 importiert, "));
    EXPECT_THAT(second.out, HasSubstr(" übersprungen, bereits importiert\n"));
    // The second run's saves are exactly the records that were missing.
    EXPECT_EQ(ServerLogOnceThereAre(c.saveMethod, expected.records.size() - arrived).size(),
              expected.records.size() - arrived)
        << second.err;

    const Expected held = Stored(StoredRecords(c.application));
    EXPECT_EQ(held.records, expected.records) << "every entry once";
    EXPECT_EQ(held.occurrences, expected.occurrences) << "each occurrence with its own series";
    EXPECT_EQ(held.pictures, expected.pictures);
  }
}

// The journal command lists each target with its count and dates; --forget drops one, and the
// next import sends everything again. --dry-run shows what would be skipped, --again sends it.
TEST_F(ImportTest, TheJournalListsTargetsAndForgetsOne) {
  StartServer();
  const std::vector<std::string> entries = ReadEntries("Aufgaben");
  ASSERT_EQ(Import("Aufgaben", kTasks).exitCode, 0);
  const std::size_t tasks = StoredRecords("Tasks").size();

  const ProcessResult list = Run({"journal"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  ASSERT_EQ(lines.size(), 1u) << list.out;
  const std::vector<std::string> columns = [&] {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t tab; (tab = lines[0].find('\t', start)) != std::string::npos;
         start = tab + 1) {
      parts.push_back(lines[0].substr(start, tab - start));
    }
    parts.push_back(lines[0].substr(start));
    return parts;
  }();
  ASSERT_EQ(columns.size(), 4u) << lines[0];
  EXPECT_THAT(columns[0], StartsWith(Url() + "#"));
  EXPECT_EQ(columns[1], std::to_string(tasks));
  EXPECT_THAT(columns[2], testing::MatchesRegex("20[0-9][0-9]-[01][0-9]-[0-3][0-9]T.*"));

  const ProcessResult dry = Import("Aufgaben", kTasks, {"--dry-run"});
  EXPECT_EQ(Lines(dry.out).size(), entries.size());
  for (const std::string& line : Lines(dry.out)) {
    EXPECT_THAT(line, StartsWith("skip\t"));
  }
  const ProcessResult skipped = Import("Aufgaben", kTasks);
  EXPECT_EQ(skipped.exitCode, 0);
  EXPECT_EQ(StoredRecords("Tasks").size(), tasks) << "nothing twice";

  const ProcessResult unknown = Run({"journal", "--forget", "https://nowhere#1/2"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_THAT(unknown.err, HasSubstr(columns[0]));
  const ProcessResult forgot = Run({"journal", "--forget", columns[0]});
  EXPECT_EQ(forgot.exitCode, 0) << forgot.err;
  EXPECT_EQ(Run({"journal"}).out, "");
  EXPECT_EQ(Import("Aufgaben", kTasks).out,
            std::to_string(entries.size()) + " Einträge nach Zelmo 2.0 importiert\n");
  EXPECT_EQ(StoredRecords("Tasks").size(), 2 * tasks);
  ASSERT_EQ(Import("Aufgaben", kTasks, {"--again"}).exitCode, 0);
  EXPECT_EQ(StoredRecords("Tasks").size(), 3 * tasks);
}

// The journal file that the runs of this test write.
std::filesystem::path JournalFile(const std::filesystem::path& state) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(state)) {
    if (entry.path().filename() == "journal.jsonl") {
      return entry.path();
    }
  }
  return {};
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The same server however it is written: a re-run skips what an earlier run sent, whether that
// run wrote the server another way (live, or its journal lines rewritten so, for spellings that
// cannot reach the test's server) or the re-run does. A query never reaches the journal.
TEST_F(ImportTest, TheSameServerWrittenAnotherWayIsTheSameTarget) {
  // Each case from the parts of the server's address: "https://HOST:PORT" and "/index.php".
  struct Case {
    std::string first;    // how the first run names the server
    std::string journal;  // how its lines are rewritten to name it; empty: as written
    std::string rerun;    // how the re-run names it
  };
  const std::function<Case(const std::string&, const std::string&)> cases[] = {
      [](const std::string& site, const std::string& path) {
        return Case{site + path, "HTTPS://" + site.substr(8) + path, site + path};
      },
      [](const std::string& site, const std::string& path) {
        return Case{site + path, "http://" + site.substr(8) + path, site + path};
      },
      [](const std::string& site, const std::string& path) {
        return Case{site + path, "", site + "/." + path};
      },
      [](const std::string& site, const std::string& path) {
        return Case{site + path + "?", "", site + path};
      },
      [](const std::string& site, const std::string& path) {
        return Case{site + path + "?password=geheim", "", site + path};
      },
      [](const std::string& site, const std::string& path) {
        const std::string port = site.substr(site.rfind(':'));
        return Case{"https://localhost" + port + path, "", "https://LOCALHOST" + port + path};
      },
      [](const std::string& site, const std::string& path) {
        const std::string port = site.substr(site.rfind(':'));
        return Case{"HTTPS://LocalHost" + port + "/./" + path.substr(1), "",
                    "https://localhost" + port + path};
      },
  };
  const std::vector<std::string> entries = ReadEntries("Aufgaben");
  for (const auto& make : cases) {
    StartServer();
    const std::string url = Url();
    const std::size_t pathAt = url.find('/', std::string("https://").size());
    const Case c = make(url.substr(0, pathAt), url.substr(pathAt));
    SCOPED_TRACE(c.first + " | " + c.journal + " | " + c.rerun);
    const auto importInto = [&](const std::string& server) {
      std::vector<std::string> args = MailboxArgs("");
      args.insert(args.end(), {"import", "--server", server, "--user", "demo", "--store",
                               "Persönliche Ordner", "--folder", "Aufgaben", "--target", kTasks});
      return Run(args, ServerOptions());
    };
    const ProcessResult first = importInto(c.first);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::size_t tasks = StoredRecords("Tasks").size();
    ASSERT_GT(tasks, 0u);
    const std::filesystem::path journal = JournalFile(dir_ / "state");
    ASSERT_FALSE(journal.empty());
    EXPECT_THAT(FileText(journal), testing::Not(HasSubstr("geheim")));
    EXPECT_THAT(FileText(journal), testing::Not(HasSubstr("?")));
    if (!c.journal.empty()) {
      const std::string rewritten =
          std::regex_replace(FileText(journal), std::regex("\"server\":\"[^\"]*\""),
                             "\"server\":" + nlohmann::json(c.journal).dump());
      std::ofstream(journal, std::ios::binary | std::ios::trunc) << rewritten;
    }
    const ProcessResult again = importInto(c.rerun);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out,
              "0 von " + std::to_string(entries.size()) + " Einträgen nach Zelmo 2.0 importiert, " +
                  std::to_string(entries.size()) + " übersprungen, bereits importiert\n");
    EXPECT_EQ(StoredRecords("Tasks").size(), tasks) << "nothing twice";
    const ProcessResult listed = Run({"journal"});
    EXPECT_EQ(Lines(listed.out).size(), 1u) << "one target: " << listed.out;
  }
}

// One import per target at a time: while another holds the target's lock (here the test, as an
// import in progress would), a second import of it however the server is written stops before
// sending, and --forget of it stops too; once the lock is let go both work.
TEST_F(ImportTest, ASecondImportOfTheSameTargetAndAForgetWaitForTheFirst) {
  StartServer();
  ASSERT_EQ(Import("Aufgaben", kTasks).exitCode, 0);
  const std::size_t tasks = StoredRecords("Tasks").size();
  const std::filesystem::path locks = dir_ / "state" / "ravlen" / "locks";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(locks)) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u) << "one lock file per target";
  std::optional<FileLock> held = FileLock::TryAcquire(files[0].string()).value();
  ASSERT_TRUE(held);

  const std::string url = Url();
  for (const std::string& server : {url, "HTTPS://" + url.substr(8) + "?"}) {
    SCOPED_TRACE(server);
    std::vector<std::string> args = MailboxArgs("");
    args.insert(args.end(),
                {"import", "--server", server, "--user", "demo", "--store", "Persönliche Ordner",
                 "--folder", "Aufgaben", "--target", kTasks, "--again"});
    const ProcessResult second = Run(args, ServerOptions());
    EXPECT_EQ(second.exitCode, 2) << second.err;
    EXPECT_THAT(second.err, HasSubstr("another import into the server folder \"" +
                                      std::string(kTasks) + "\" is running; nothing was sent"));
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(StoredRecords("Tasks").size(), tasks) << "nothing doubled";
  }
  const std::string target = Run({"journal"}).out.substr(0, Run({"journal"}).out.find('\t'));
  const ProcessResult forget = Run({"journal", "--forget", target});
  EXPECT_EQ(forget.exitCode, 2);
  EXPECT_THAT(forget.err, HasSubstr(" is running; forget it when the import has ended"));
  EXPECT_THAT(Run({"journal"}).out, HasSubstr(target)) << "nothing forgotten";

  held.reset();
  EXPECT_EQ(Run({"journal", "--forget", target}).exitCode, 0);
  EXPECT_EQ(Import("Aufgaben", kTasks).exitCode, 0);
  EXPECT_EQ(StoredRecords("Tasks").size(), 2 * tasks);
}

// A journal that cannot be used stops the import before anything is sent, with the reason and
// what to do; --no-journal and --again go on without it.
TEST_F(ImportTest, AJournalThatCannotBeUsedStopsTheImportBeforeAnythingIsSent) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::function<bool(const fs::path& journal)> spoil;  // false: not possible here
    const char* reason;
  } cases[] = {
      {"a link",
       [](const fs::path& journal) {
         std::ofstream(journal.string() + ".real") << "";
         fs::create_symlink(journal.string() + ".real", journal);
         return true;
       },
       "link"},
      {"a folder", [](const fs::path& journal) { return fs::create_directory(journal); },
       "not a regular file"},
      {"another user's file",
       [](const fs::path& journal) {
         std::ofstream(journal) << "";
         return test::GiveToAnotherUser(journal.string());
       },
       "another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartServer();
    const fs::path folder = dir_ / "state" / "ravlen";
    fs::create_directories(folder);
    if (!c.spoil(folder / "journal.jsonl")) {
      continue;
    }
    const ProcessResult refused = Import("Aufgaben", kTasks);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr("the import journal cannot be used: "));
    EXPECT_THAT(refused.err, HasSubstr(c.reason));
    EXPECT_THAT(refused.err, HasSubstr("Nothing was sent"));
    EXPECT_THAT(refused.err, HasSubstr("--no-journal"));
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(StoredRecords("Tasks").empty());
    EXPECT_TRUE(ServerLog("Tasks.saveTask").empty());

    for (const char* goOn : {"--no-journal", "--again"}) {
      const ProcessResult sent = Import("Aufgaben", kTasks, {goOn});
      EXPECT_EQ(sent.exitCode, 0) << goOn << sent.err;
    }
    EXPECT_EQ(StoredRecords("Tasks").size(), 2 * ReadEntries("Aufgaben").size());
  }
}

// A contact whose picture upload failed arrives without it; the re-run names it "ohne Bild
// importiert" and sends neither it nor its picture again.
TEST_F(ImportTest, AContactWhosePictureFailedIsNamedOnTheRerunNotSentAgain) {
  StartServer({"--fault", "Zelmobase.uploadTempFile:2:html"});
  const ProcessResult first = Import("Kontakte", kContacts);
  EXPECT_EQ(first.exitCode, 1) << first.err;
  const std::size_t contacts = StoredRecords("Addressbook").size();
  const std::size_t failed = ServerLog("Zelmobase.uploadTempFile").size() -
                             ServerLog("Zelmobase.uploadTempFile demo ok ").size();
  ASSERT_GT(failed, 0u);
  EXPECT_THAT(first.out, HasSubstr(", " + std::to_string(failed) + " ohne Bild importiert\n"));

  RestartServer();
  const ProcessResult second = Import("Kontakte", kContacts);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_THAT(second.out, HasSubstr(", " + std::to_string(failed) + " ohne Bild importiert\n"));
  std::size_t named = 0;
  for (const std::string& line : Lines(second.err)) {
    named += line.find("-> skipped, ohne Bild importiert: its picture did not arrive") !=
                     std::string::npos
                 ? 1
                 : 0;
  }
  EXPECT_EQ(named, failed) << second.err;
  EXPECT_EQ(StoredRecords("Addressbook").size(), contacts) << "nothing twice";
  EXPECT_THAT(ServerLog("Zelmobase.uploadTempFile"), testing::IsEmpty()) << "no picture sent";
}

// A task edited in Outlook after its import stays skipped but is named "seit dem Import
// geändert"; --again sends it.
TEST_F(ImportTest, AnItemEditedSinceItsImportIsNamedAndSentWithAgain) {
  StartServer();
  const auto mailboxAt = [&](const std::string& time) {
    return WriteMailbox(
               Mailbox({Store("Ordner",
                              {Folder("Aufgaben", 3,
                                      {NamedTask("Bericht", {{"EntryID", "ID-Bericht"},
                                                             {"LastModificationTime", Date(time)}}),
                                       NamedTask("Ablage", {{"EntryID", "ID-Ablage"},
                                                            {"LastModificationTime",
                                                             Date("2026-04-01 08:00:00")}})})})}))
        .string();
  };
  ASSERT_EQ(Import("Aufgaben", kTasks, {}, {}, mailboxAt("2026-04-01 09:00:00")).exitCode, 0);
  EXPECT_NE(FileText(JournalFile(dir_ / "state")).find(R"("modified":"2026-04-01 09:00:00")"),
            std::string::npos);
  const std::string edited = mailboxAt("2026-04-03 17:45:00");
  const ProcessResult second = Import("Aufgaben", kTasks, {}, {}, edited);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out,
            "0 von 2 Einträgen nach Zelmo 2.0 importiert, 1 übersprungen, bereits importiert, 1 "
            "seit dem Import geändert\n");
  EXPECT_THAT(second.err,
              HasSubstr("\"Bericht (04/02/26)\" -> skipped, seit dem Import geändert: changed "
                        "in Outlook on 2026-04-03 17:45:00"));
  EXPECT_EQ(StoredRecords("Tasks").size(), 2u);
  EXPECT_EQ(Import("Aufgaben", kTasks, {"--again"}, {}, edited).exitCode, 0);
  EXPECT_EQ(StoredRecords("Tasks").size(), 4u);
  // Sent again, it is imported as it is now.
  EXPECT_EQ(Import("Aufgaben", kTasks, {}, {}, edited).out,
            "0 von 2 Einträgen nach Zelmo 2.0 importiert, 2 übersprungen, bereits importiert\n");
}

}  // namespace
}  // namespace ravlen::test
