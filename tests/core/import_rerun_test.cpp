// A run into a folder that the journal knows: which entries count as arrived, the question,
// what is sent then, and a journal that cannot be read or written.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/import_run.h"
#include "tests/core/scripted_import.h"
#include "tests/core/scripted_server.h"
#include "tests/support/item_text.h"
#include "tests/support/result_text.h"
#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace ravlen {
namespace {

using test::EntryOf;
using test::ReadFile;
using test::ScriptedImport;
using test::ScriptedServer;
using test::TempFolder;

constexpr const char* kServer = "https://zelmo.example/index.php";
const JournalTarget kHere{kServer, "7", "c1"};
constexpr const char* kOriginal = "2024-05-06 10:00:00";

// Entries as the reader makes them, with the identities of their Outlook items.
ItemEntry Identified(std::string_view line, ItemKind kind, std::string entryId) {
  ItemEntry entry = EntryOf(line, kind);
  entry.item = {"S1", std::move(entryId)};
  return entry;
}
ItemEntry Picture(const std::string& name, const std::string& entryId) {
  return Identified(name + "(Bild)=/nonexistent/Ravlen" + entryId + ".jpg", ItemKind::Picture,
                    entryId);
}
ItemEntry Contact(const std::string& name, const std::string& entryId) {
  return Identified(name + "=\"n_family\":\"" + name + "\"", ItemKind::Contact, entryId);
}
ItemEntry Event(const std::string& name, const std::string& entryId) {
  return Identified(name + "=\"summary\":\"" + name + "\"", ItemKind::Event, entryId);
}
ItemEntry Occurrence(const std::string& name, const std::string& seriesId) {
  ItemEntry entry = EntryOf(name + "=\"summary\":\"" + name + "\",\"uid\":\"%%ZELMO20_UID%%\"");
  entry.series = {"S1", seriesId};
  entry.originalDate = kOriginal;
  return entry;
}
ItemEntry Task(const std::string& name, const std::string& entryId) {
  return Identified(name + "=\"summary\":\"" + name + "\"", ItemKind::Task, entryId);
}

JournalLine Line(const JournalTarget& target, JournalKind kind, const std::string& entryId,
                 const std::string& original = "") {
  JournalLine line;
  line.target = target;
  line.source = {kind, {"S1", entryId}, original};
  line.uid = "u-" + entryId;
  line.time = "2024-05-02T14:00:00";
  return line;
}

// The skip rules, one row per entry kind and where the journal has it: an entry counts as
// arrived only when the journal holds it for this very target.
TEST(ImportedEntries, OnlyEntriesTheJournalHoldsForThisTargetCount) {
  const JournalTarget otherFolder{kServer, "7", "c2"};
  const JournalTarget otherAccount{kServer, "8", "c1"};
  const JournalTarget otherServer{"https://other.example/index.php", "7", "c1"};
  using K = JournalKind;
  struct Case {
    const char* what;
    DataKind tab;
    TItemList items;
    std::vector<JournalLine> journal;
    std::vector<bool> skipped;
  };
  const std::vector<Case> cases = {
      {"contact with picture, in the journal",
       DataKind::Addressbook,
       {Picture("Adler", "C1"), Contact("Adler", "C1")},
       {Line(kHere, K::Contact, "C1")},
       {true, true}},
      {"contact, not in the journal",
       DataKind::Addressbook,
       {Picture("Adler", "C1"), Contact("Adler", "C1")},
       {Line(kHere, K::Contact, "C9")},
       {false, false}},
      {"contact, another folder",
       DataKind::Addressbook,
       {Contact("Adler", "C1")},
       {Line(otherFolder, K::Contact, "C1")},
       {false}},
      {"contact, another account",
       DataKind::Addressbook,
       {Contact("Adler", "C1")},
       {Line(otherAccount, K::Contact, "C1")},
       {false}},
      {"contact, another server",
       DataKind::Addressbook,
       {Contact("Adler", "C1")},
       {Line(otherServer, K::Contact, "C1")},
       {false}},
      {"a picture goes only with its own contact",
       DataKind::Addressbook,
       {Picture("Adler", "C1"), Contact("Berg", "C2")},
       {Line(kHere, K::Contact, "C2")},
       {false, true}},
      {"event, in the journal",
       DataKind::Calendar,
       {Event("Team", "E1")},
       {Line(kHere, K::Event, "E1")},
       {true}},
      {"event, not in the journal", DataKind::Calendar, {Event("Team", "E1")}, {}, {false}},
      {"event, another folder",
       DataKind::Calendar,
       {Event("Team", "E1")},
       {Line(otherFolder, K::Event, "E1")},
       {false}},
      {"series and occurrence, both in the journal",
       DataKind::Calendar,
       {Event("Team", "E1"), Occurrence("Team 2", "E1")},
       {Line(kHere, K::Event, "E1"), Line(kHere, K::Occurrence, "E1", kOriginal)},
       {true, true}},
      {"occurrence in the journal, its series not: both go again",
       DataKind::Calendar,
       {Event("Team", "E1"), Occurrence("Team 2", "E1")},
       {Line(kHere, K::Occurrence, "E1", kOriginal)},
       {false, false}},
      {"series in the journal, occurrence not",
       DataKind::Calendar,
       {Event("Team", "E1"), Occurrence("Team 2", "E1")},
       {Line(kHere, K::Event, "E1")},
       {true, false}},
      {"occurrence of another original date",
       DataKind::Calendar,
       {Event("Team", "E1"), Occurrence("Team 2", "E1")},
       {Line(kHere, K::Event, "E1"), Line(kHere, K::Occurrence, "E1", "2024-05-13 10:00:00")},
       {true, false}},
      {"occurrence, another folder",
       DataKind::Calendar,
       {Event("Team", "E1"), Occurrence("Team 2", "E1")},
       {Line(otherFolder, K::Event, "E1"), Line(otherFolder, K::Occurrence, "E1", kOriginal)},
       {false, false}},
      {"task, in the journal",
       DataKind::Tasks,
       {Task("Bericht", "T1")},
       {Line(kHere, K::Task, "T1")},
       {true}},
      {"task, not in the journal", DataKind::Tasks, {Task("Bericht", "T1")}, {}, {false}},
      {"task, another folder",
       DataKind::Tasks,
       {Task("Bericht", "T1")},
       {Line(otherFolder, K::Task, "T1")},
       {false}},
      {"a task's line does not stand for an event",
       DataKind::Calendar,
       {Event("Team", "T1")},
       {Line(kHere, K::Task, "T1")},
       {false}},
      {"without an EntryID nothing counts",
       DataKind::Tasks,
       {Task("Bericht", ""), EntryOf("")},
       {Line(kHere, K::Task, "")},
       {false, false}},
  };
  for (const Case& c : cases) {
    JournalContents contents;
    contents.lines = c.journal;
    const std::vector<const JournalLine*> imported =
        ImportedEntries(c.items, c.tab, JournalIndex(contents, kHere));
    std::vector<bool> skipped;
    for (const JournalLine* line : imported) {
      skipped.push_back(line != nullptr);
    }
    EXPECT_EQ(skipped, c.skipped) << c.what;
  }
}

// A run with the journal in a file of the test's own; the clock is fixed.
struct JournalRun {
  TempFolder folder;
  std::string path = folder / "journal.jsonl";
  ImportJournal journal{path, [] {
                          DateTimeParts parts;
                          parts.year = 2024;
                          parts.month = 5;
                          parts.day = 2;
                          parts.hour = 14;
                          return OleDate::FromParts(parts);
                        }};

  ImportSummary Run(ScriptedServer& server, ScriptedImport& user, DataKind tab,
                    const TItemList& items) {
    ImportOptions options{tab, "c1"};
    options.journal = &journal;
    options.serverAddress = "https://anna:geheim@zelmo.example/index.php";
    options.withoutUsableJournal = withoutUsableJournal;
    return ImportRun(server, user, options).Run(items);
  }
  bool withoutUsableJournal = false;
};

std::vector<std::string> MethodsOf(const ScriptedServer& server) {
  std::vector<std::string> methods;
  for (const std::string& call : server.calls) {
    methods.push_back(call.substr(0, call.find('|')));
  }
  return methods;
}

// A contact that failed is sent again, the contact that arrived and its picture are not.
TEST(ImportRun, ARerunSendsOnlyWhatDidNotArrive) {
  JournalRun j;
  const TItemList items = {Picture("Adler", "C1"), Contact("Adler", "C1"), Contact("Berg", "C2")};
  ScriptedServer first;
  first.Script(zelmo_method::kSaveContact,
               {ScriptedServer::Result(R"({"id":"c1"})"),
                ScriptedServer::Failure(ErrorKind::Refused, "nein", 200)});
  ScriptedImport firstUser;
  j.Run(first, firstUser, DataKind::Addressbook, items);
  EXPECT_FALSE(firstUser.rerunQuestion) << "nothing had arrived yet";
  // Identities and ids only: no record, no credentials.
  const std::string written = ReadFile(j.path);
  EXPECT_EQ(written.find("Adler"), std::string::npos) << written;
  EXPECT_EQ(written.find("geheim"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("entry":"C1","id":"c1")"), std::string::npos) << written;

  ScriptedServer second;
  ScriptedImport user;
  const ImportSummary summary = j.Run(second, user, DataKind::Addressbook, items);
  ASSERT_TRUE(user.rerunQuestion);
  EXPECT_EQ(user.events.front(),
            "rerun?:2 von 3 Einträgen wurden bereits am 02.05.2024 in diesen Ordner importiert. "
            "Nur die übrigen 1 übertragen?");
  EXPECT_EQ(MethodsOf(second), std::vector<std::string>{zelmo_method::kSaveContact});
  EXPECT_NE(second.calls[0].find("Berg"), std::string::npos);
  EXPECT_EQ(summary.skipped, 2u);
  EXPECT_EQ(user.skipped, (std::vector<std::string>{"0:Adler(Bild)", "1:Adler"}));
  EXPECT_EQ(user.status,
            "1 von 3 Einträgen nach Zelmo 2.0 importiert, 2 übersprungen, bereits "
            "importiert");
  EXPECT_EQ(user.position, 3);
  EXPECT_EQ(user.logQuestions, 1u) << "the log names the skipped entries";

  // Everything is there now: a third run finds all three.
  ScriptedServer third;
  ScriptedImport done;
  j.Run(third, done, DataKind::Addressbook, items);
  EXPECT_EQ(done.rerunQuestion->imported, 3u);
  EXPECT_TRUE(third.calls.empty());
  EXPECT_EQ(done.status,
            "0 von 3 Einträgen nach Zelmo 2.0 importiert, 3 übersprungen, bereits "
            "importiert");
}

// A changed occurrence whose series was skipped goes to that series, by the uid the journal
// kept; the log names what was skipped.
TEST(ImportRun, AnOccurrenceOfASkippedSeriesGetsTheSeriesUidFromTheJournal) {
  JournalRun j;
  const TItemList items = {Event("Team", "E1"), Occurrence("Team 2", "E1"), Event("Solo", "E2")};
  ScriptedServer first;
  first.Script(zelmo_method::kSaveEvent, {ScriptedServer::Result(R"({"id":"e1","uid":"U-1"})")});
  first.Script(zelmo_method::kCreateRecurException,
               {ScriptedServer::Failure(ErrorKind::NoAnswer, "ERROR: no answer")});
  ScriptedImport firstUser;
  j.Run(first, firstUser, DataKind::Calendar, items);

  ScriptedServer second;
  ScriptedImport user;
  ImportRun run(second, user, [&] {
    ImportOptions options{DataKind::Calendar, "c1"};
    options.journal = &j.journal;
    options.serverAddress = "https://zelmo.example/index.php";
    return options;
  }());
  const ImportSummary summary = run.Run(items);
  EXPECT_EQ(MethodsOf(second), std::vector<std::string>{zelmo_method::kCreateRecurException});
  EXPECT_NE(second.calls[0].find(R"("uid":"U-1")"), std::string::npos) << second.calls[0];
  EXPECT_EQ(summary.skipped, 2u);
  EXPECT_EQ(run.ImportLog(),
            (std::vector<std::string>{"Item No. 0\"Team\" -> skipped, imported before",
                                      "Item No. 2\"Solo\" -> skipped, imported before"}));
}

// Ja skips, Nein sends everything as before, Abbrechen leaves the run undone.
TEST(ImportRun, TheRerunQuestionChoosesWhatIsSent) {
  const TItemList items = {Task("Eins", "T1"), Task("Zwei", "T2")};
  const struct {
    RerunChoice choice;
    std::size_t sent;
    const char* status;
  } cases[] = {
      {RerunChoice::SkipImported, 1,
       "1 von 2 Einträgen nach Zelmo 2.0 importiert, 1 übersprungen, bereits importiert"},
      {RerunChoice::SendAll, 2, "2 Einträge nach Zelmo 2.0 importiert"},
      {RerunChoice::Cancel, 0, ""},
  };
  for (const auto& c : cases) {
    JournalRun j;
    ScriptedServer first;
    ScriptedImport firstUser;
    j.Run(first, firstUser, DataKind::Tasks, {items[0]});
    ScriptedServer second;
    ScriptedImport user;
    user.rerunChoice = c.choice;
    const ImportSummary summary = j.Run(second, user, DataKind::Tasks, items);
    EXPECT_EQ(second.calls.size(), c.sent) << c.status;
    EXPECT_EQ(user.status, c.status);
    EXPECT_EQ(summary.declined, c.choice == RerunChoice::Cancel);
    EXPECT_EQ(user.maximum, c.choice == RerunChoice::Cancel ? -1 : 2) << "no run, no bar";
    // What arrives is noted, also when it was sent again.
    EXPECT_EQ(test::Must(j.journal.Read()).lines.size(), 1 + c.sent);
  }
}

// A journal that cannot take a line (the disk full) stops the run before anything is sent,
// unless the user goes on without it; one that fails during the run is said once, logged, and
// in the summary.
TEST(ImportRun, AJournalThatCannotBeWrittenStopsTheRunOrIsSaidInTheSummary) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit to stand in for a full disk";
#else
  const struct {
    rlim_t limit;  // the largest file: 0 takes nothing, 1 the blank line of the check only
    bool withoutUsableJournal;
    std::size_t calls;
    bool refused, lost;
    const char* status;
  } cases[] = {
      {0, false, 0, true, false, ""},
      {0, true, 2, false, false, "2 Einträge nach Zelmo 2.0 importiert"},
      {1, false, 2, false, true,
       "2 Einträge nach Zelmo 2.0 importiert - Importjournal nicht geschrieben: ein erneuter "
       "Import überträgt diese Einträge noch einmal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + (c.withoutUsableJournal ? " without" : ""));
    JournalRun j;
    j.withoutUsableJournal = c.withoutUsableJournal;
    ScriptedServer server;
    ScriptedImport user;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = c.limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const ImportSummary summary =
        j.Run(server, user, DataKind::Tasks, {Task("Eins", "T1"), Task("Zwei", "T2")});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(server.calls.size(), c.calls);
    EXPECT_EQ(summary.started, !c.refused);
    EXPECT_FALSE(summary.declined);
    EXPECT_EQ(summary.journalRefused.empty(), !c.refused);
    if (c.refused) {
      EXPECT_EQ(summary.journalRefused, "Cannot write the file \"" + j.path + "\": File too large");
    }
    EXPECT_EQ(summary.journalLost, c.lost);
    EXPECT_EQ(user.status, c.status);
    EXPECT_EQ(summary.journalProblem.empty(), c.refused);
    if (c.lost) {
      const std::string problem =
          "Das Importjournal \"" + j.path + "\" konnte nicht geschrieben werden: File too large";
      ASSERT_EQ(user.messages.size(), 1u) << "said once";
      EXPECT_EQ(user.messages[0].substr(0, problem.size()), problem);
      EXPECT_EQ(summary.journalProblem,
                "Import journal \"" + j.path + "\" not written: File too large");
    }
    EXPECT_TRUE(test::Must(j.journal.Read()).lines.empty());
  }
#endif
}

// A journal of another user is not used: the run stops before sending, unless the user goes
// on without it; then everything is sent and nothing noted. A torn last line is only a note.
TEST(ImportRun, AJournalThatCannotBeReadStopsTheRunAndATornLineIsANote) {
  for (const bool withoutUsableJournal : {false, true}) {
    JournalRun j;
    j.withoutUsableJournal = withoutUsableJournal;
    test::WriteFile(j.path, "");
    if (test::GiveToAnotherUser(j.path)) {
      ScriptedServer server;
      ScriptedImport user;
      const ImportSummary summary = j.Run(server, user, DataKind::Tasks, {Task("Eins", "T1")});
      EXPECT_EQ(server.calls.size(), withoutUsableJournal ? 1u : 0u);
      const std::string reason =
          "Cannot read the file \"" + j.path + "\": it belongs to another user";
      EXPECT_EQ(summary.journalRefused, withoutUsableJournal ? "" : reason);
      EXPECT_EQ(summary.journalProblem,
                withoutUsableJournal ? "Import journal not used: " + reason : "");
      EXPECT_EQ(ReadFile(j.path), "");
    }
  }
  JournalRun j;
  test::WriteFile(j.path, R"({"v":1,"time":"2024-05-02T14:00:00","serv)");
  ScriptedServer server;
  ScriptedImport user;
  j.Run(server, user, DataKind::Tasks, {Task("Eins", "T1")});
  EXPECT_EQ(server.calls.size(), 1u);
  EXPECT_TRUE(user.messages.empty());
  ASSERT_EQ(user.notes.size(), 1u);
  EXPECT_NE(user.notes[0].find("is incomplete"), std::string::npos);
  EXPECT_EQ(test::Must(j.journal.Read()).lines.size(), 1u) << "the new line is whole";
}

// A contact whose picture did not arrive is noted so: the summary counts it, and a re-run does
// not call it imported but names it, and sends neither it nor its picture again.
TEST(ImportRun, AContactThatArrivedWithoutItsPictureIsNamedNotSentAgain) {
  JournalRun j;
  const TItemList items = {Picture("Adler", "C1"), Contact("Adler", "C1"), Picture("Berg", "C2"),
                           Contact("Berg", "C2")};
  ScriptedServer first;
  first.Script(zelmo_method::kUploadTempFile,
               {ScriptedServer::Failure(ErrorKind::Refused, "zu groß", 200)});
  ScriptedImport firstUser;
  const ImportSummary stored = j.Run(first, firstUser, DataKind::Addressbook, items);
  EXPECT_EQ(stored.withoutPicture, 1u);
  EXPECT_EQ(firstUser.status,
            "3 von 4 Einträgen nach Zelmo 2.0 importiert, 1 fehlgeschlagen (siehe Protokoll), 1 "
            "ohne Bild importiert");
  const std::string written = ReadFile(j.path);
  EXPECT_NE(written.find(R"("entry":"C1","id":"c2","picture":false})"), std::string::npos)
      << written;
  EXPECT_EQ(written.find(R"("entry":"C2","id":"c4","picture")"), std::string::npos) << written;

  ScriptedServer second;
  ScriptedImport user;
  const ImportSummary again = j.Run(second, user, DataKind::Addressbook, items);
  EXPECT_TRUE(second.calls.empty()) << "a second save would make a second contact";
  EXPECT_EQ(again.withoutPicture, 1u);
  EXPECT_EQ(user.status,
            "0 von 4 Einträgen nach Zelmo 2.0 importiert, 2 übersprungen, bereits importiert, 1 "
            "ohne Bild importiert");
  EXPECT_EQ(user.notes, std::vector<std::string>{
                            "Item No. 1\"Adler\" -> skipped, ohne Bild importiert: its picture "
                            "did not arrive, and it cannot be added to the stored contact"});
}

// An item changed in Outlook after its import stays skipped but is named; an unchanged one, or
// one whose line or entry knows no time, is skipped as before; --again (Nein) sends it.
TEST(ImportRun, AnItemChangedSinceItsImportIsNamedAndSentOnlyWhenAsked) {
  const struct {
    const char* before;  // the item's time at the first run
    const char* now;     // at the re-run
    bool changed;
  } cases[] = {
      {"2024-05-01 09:00:00", "2024-05-03 18:30:00", true},
      {"2024-05-01 09:00:00", "2024-05-01 09:00:01", true},
      {"2024-05-01 09:00:00", "2024-05-01 09:00:00", false},
      {"2024-05-03 09:00:00", "2024-05-01 09:00:00", false},
      {"", "2024-05-03 18:30:00", false},
      {"2024-05-01 09:00:00", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.now);
    JournalRun j;
    TItemList items = {Task("Eins", "T1"), Task("Zwei", "T2")};
    items[0].lastModified = c.before;
    items[1].lastModified = "2024-05-01 08:00:00";
    ScriptedServer first;
    ScriptedImport firstUser;
    j.Run(first, firstUser, DataKind::Tasks, items);

    items[0].lastModified = c.now;
    ScriptedServer second;
    ScriptedImport user;
    const ImportSummary summary = j.Run(second, user, DataKind::Tasks, items);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(summary.changed, c.changed ? 1u : 0u);
    EXPECT_EQ(user.status, c.changed ? "0 von 2 Einträgen nach Zelmo 2.0 importiert, 1 "
                                       "übersprungen, bereits importiert, 1 seit dem Import "
                                       "geändert"
                                     : "0 von 2 Einträgen nach Zelmo 2.0 importiert, 2 "
                                       "übersprungen, bereits importiert");
    EXPECT_EQ(user.notes.size(), c.changed ? 1u : 0u);
    if (c.changed) {
      EXPECT_EQ(user.notes[0], std::string("Item No. 0\"Eins\" -> skipped, seit dem Import "
                                           "geändert: changed in Outlook on ") +
                                   c.now + ", after its import; --again sends it");
    }

    ScriptedServer third;
    ScriptedImport sendAll;
    sendAll.rerunChoice = RerunChoice::SendAll;
    j.Run(third, sendAll, DataKind::Tasks, items);
    EXPECT_EQ(third.calls.size(), 2u);
    // What was sent last counts now: the line of the re-sent item carries its new time.
    ScriptedServer fourth;
    ScriptedImport after;
    EXPECT_EQ(j.Run(fourth, after, DataKind::Tasks, items).changed, 0u);
  }
}

}  // namespace
}  // namespace ravlen
