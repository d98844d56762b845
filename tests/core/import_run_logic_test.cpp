// The import run's logic against a server in memory, with a scripted user.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/import_run.h"
#include "reader/item_entry.h"
#include "tests/core/scripted_import.h"
#include "tests/core/scripted_server.h"
#include "tests/integration/import_records.h"
#include "tests/support/item_text.h"
#include "tests/support/temp_folder.h"

namespace ravlen {
namespace {

ItemEntry Entry(std::string_view label, std::string_view value) {
  return test::EntryOf(test::MakeEntry(label, value));
}

using ravlen_integration::ContactBody;
using ravlen_integration::kOccurrenceBody;
using ravlen_integration::kSeriesBody;
using ravlen_integration::kTaskBody;
using test::ReadFile;
using test::ScriptedImport;
using test::ScriptedServer;
using test::TempFolder;

// The example record of a contact, and one record per kind with its wrapping.
TEST(PrepareEntry, WrapsEachKindWithTheTargetAndTheAccount) {
  struct Case {
    DataKind tab;
    std::string entry;
    EntryKind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {DataKind::Addressbook, R"(Muster="n_family":"Muster")", EntryKind::Contact,
       R"({"container_id":{"id":"c1"},"created_by":"a1","n_family":"Muster"})"},
      {DataKind::Addressbook, "Muster(Bild)=/tmp/RavlenX.jpg", EntryKind::Picture,
       "/tmp/RavlenX.jpg"},
      {DataKind::Calendar, R"(T (01.04.2013)="summary":"T")", EntryKind::Event,
       R"({"container_id":{"id":"c1"},"created_by":"a1","organizer":{"id":"k7"},"attendee":[{"user_type":"user","role":"REQ","quantity":1,"status":"ACCEPTED","user_id":{"accountId":"a1"}}],"summary":"T"})"},
      {DataKind::Calendar, R"(T="uid":"%%ZELMO20_UID%%")", EntryKind::RecurException,
       R"({"container_id":{"id":"c1"},"created_by":"a1","organizer":{"id":"k7"},"attendee":[{"user_type":"user","role":"REQ","quantity":1,"status":"ACCEPTED","user_id":{"accountId":"a1"}}],"uid":"%%ZELMO20_UID%%"})"},
      {DataKind::Tasks, R"(R="summary":"R")", EntryKind::Task,
       R"({"container_id":{"id":"c1"},"organizer":"a1","summary":"R"})"},
      {DataKind::Tasks, "", EntryKind::Empty, ""},
      {DataKind::Calendar, "Ohne=", EntryKind::Empty, ""},
  };
  for (const auto& c : cases) {
    const PreparedEntry prepared = PrepareEntry(test::EntryOf(c.entry), c.tab, "c1", "a1", "k7");
    EXPECT_EQ(prepared.kind, c.kind) << c.entry;
    EXPECT_EQ(prepared.text, c.text) << c.entry;
    EXPECT_EQ(prepared.name, test::LabelOf(c.entry));
  }
}

// A saved event whose answer holds no usable uid counts as failed, with the answer as reason;
// the run goes on. Its changed occurrences fail unsent: with an empty uid a lenient server
// would keep occurrences of nothing.
TEST(ImportRun, AnEventWithoutUidCountsAsFailedAndTheRunGoesOn) {
  ScriptedServer server;
  server.Script(zelmo_method::kSaveEvent,
                {ScriptedServer::Result(R"({"id":"e1"})"), ScriptedServer::Result(R"([])"),
                 ScriptedServer::Result(R"({"uid":"u4"})")});
  server.Script(zelmo_method::kCreateRecurException, {ScriptedServer::Result(R"({"uid":"u2"})")});
  ScriptedImport user;
  ImportRun run(server, user, {DataKind::Calendar, "c1"});
  const ImportSummary summary =
      run.Run({Entry("Team", kSeriesBody), Entry("Team 2", kOccurrenceBody),
               Entry("Solo", kSeriesBody), Entry("Solo 2", kSeriesBody)});
  EXPECT_EQ(summary.walked, 4u);
  EXPECT_EQ(summary.failed, 3u);
  EXPECT_EQ(run.LastUid(), "u4");
  ASSERT_EQ(server.calls.size(), 3u);
  EXPECT_TRUE(server.CallsOf(zelmo_method::kCreateRecurException).empty());
  ASSERT_EQ(user.errorBoxes.size(), 3u);
  EXPECT_EQ(user.errorBoxes[0], R"(ERROR: The server's answer holds no uid: {"id":"e1"})");
  EXPECT_EQ(user.errorBoxes[1], kSeriesNotStoredText);
  EXPECT_EQ(
      run.ImportLog()[0],
      R"(Item No. 0"Team" -> Calendar-Event Error: ERROR: The server's answer holds no uid: {"id":"e1"})");
  EXPECT_EQ(run.ImportLog()[3], std::string(R"(Item No. 1"Team 2" -> Calendar-Exception Error: )") +
                                    kSeriesNotStoredText);
  EXPECT_EQ(run.ImportLog()[6].rfind(R"(Item No. 2"Solo" -> Calendar-Event Error: )", 0), 0u);
  EXPECT_EQ(user.status,
            "1 von 4 Einträgen nach Zelmo 2.0 importiert, 3 fehlgeschlagen (siehe Protokoll)");
  EXPECT_EQ(user.logQuestions, 1u);
}

// An answer without a uid, however long, reaches the box and the log cut as other answers are.
TEST(ImportRun, ANoUidAnswerIsCut) {
  ScriptedServer server;
  const std::string huge = R"({"id":"e1","note":")" + std::string(100000, 'x') + R"("})";
  server.Script(zelmo_method::kSaveEvent, {ScriptedServer::Result(huge)});
  ScriptedImport user;
  ImportRun run(server, user, {DataKind::Calendar, "c1"});
  run.Run({Entry("Team", kSeriesBody)});
  ASSERT_EQ(user.errorBoxes.size(), 1u);
  EXPECT_LT(user.errorBoxes[0].size(), 9000u);
  EXPECT_NE(
      user.errorBoxes[0].find("(cut; the answer has " + std::to_string(huge.size()) + " bytes)"),
      std::string::npos);
}

// A distribution list among the contacts is left out with its note: no box, no failure, no call;
// the counts balance (two stored, one without record, none failed).
TEST(ImportRun, AnItemThatIsNoContactIsLoggedWithItsNoteAndNotSent) {
  ScriptedServer server;
  ScriptedImport user;
  ItemEntry list;
  list.kind = ItemKind::NotImported;
  list.name = "Team Vertrieb";
  list.note = kDistListNotImported;
  ImportRun run(server, user, {DataKind::Addressbook, "c1"});
  const ImportSummary summary = run.Run(
      {Entry("Muster", R"("n_family":"Muster")"), list, Entry("Weiß", R"("n_family":"Weiß")")});
  EXPECT_EQ(summary.walked, 3u);
  EXPECT_EQ(summary.failed, 0u);
  EXPECT_EQ(summary.empty, 1u);
  EXPECT_EQ(server.CallsOf(zelmo_method::kSaveContact).size(), 2u);
  EXPECT_EQ(
      run.ImportLog(),
      std::vector<std::string>{"Item No. 1\"Team Vertrieb\" -> Verteilerliste, nicht importiert"});
  EXPECT_EQ(user.notes, run.ImportLog());
  EXPECT_TRUE(user.messages.empty()) << user.messages.front();
  EXPECT_TRUE(user.errorBoxes.empty());
  EXPECT_EQ(user.position, 3);
}

// Positions and the failure count go past 65,535; nothing here reaches the network.
TEST(ImportRun, CountsHaveNoSixteenBitLimit) {
  ScriptedServer server;
  server.Script(
      zelmo_method::kUploadTempFile,
      std::vector<ScriptedServer::Reply>(
          65540, ScriptedServer::Failure(ErrorKind::File, "ERROR: Cannot open the file")));
  ScriptedImport user;
  user.recordEvents = false;
  TItemList items(65540, test::EntryOf("P(Bild)=/nonexistent/RavlenNone.jpg"));
  items.push_back(test::EntryOf(""));
  ImportRun run(server, user, {DataKind::Addressbook, "c1"});
  const ImportSummary summary = run.Run(items);
  EXPECT_EQ(run.ErrorCount(), 65540u);
  EXPECT_EQ(user.failed.size(), 65540u);
  EXPECT_EQ(user.position, 65541);
  EXPECT_EQ(user.status,
            "0 von 65541 Einträgen nach Zelmo 2.0 importiert, 65540 fehlgeschlagen (siehe "
            "Protokoll)");
  EXPECT_EQ(run.ImportLog().back(), "Item No. 65540\"\" is empty -> no import");
  EXPECT_EQ(run.ImportLog()[5 * 65539], "Item No. 65539\"P(Bild)\" -> Picture Upload Error: ");
  EXPECT_EQ(summary.walked, 65541u);
}

// A log that cannot be written says why and offers the choice again; cancelling then drops it.
TEST(ImportRun, ALogThatCannotBeWrittenIsOfferedAgain) {
  TempFolder folder;
  const std::string unwritable = folder / "missing-folder/import.log";
  const std::string good = folder / "import.log";
  for (const bool secondTry : {true, false}) {
    ScriptedServer server;
    ScriptedImport user;
    user.logChoices = {unwritable};
    if (secondTry) {
      user.logChoices.push_back(good);
    }
    ImportRun run(server, user, {DataKind::Tasks, "c1", true, "letztes.log"});
    const ImportSummary summary = run.Run({test::EntryOf("")});
    const auto asked = std::find(user.events.begin(), user.events.end(), "log?:letztes.log");
    ASSERT_NE(asked, user.events.end());
    EXPECT_EQ(
        std::vector<std::string>(asked, user.events.end()),
        (std::vector<std::string>{"log?:letztes.log",
                                  "box:Das Protokoll konnte nicht in die Datei \"" + unwritable +
                                      "\" geschrieben werden: No such file or directory",
                                  "log?:" + unwritable}));
    EXPECT_EQ(user.logQuestions, 2u);
    if (secondTry) {
      EXPECT_EQ(summary.logFile, good);
      EXPECT_EQ(ReadFile(good), "Item No. 0\"\" is empty -> no import\r\n");
    } else {
      EXPECT_EQ(summary.logFile, std::nullopt);
    }
  }
}

// One report per failed entry: every failure reaches the front end once, and says whether its
// box is to be shown (not in silent mode, not for a call the stop button cut).
TEST(ImportRun, EachFailureIsReportedOnceWithWhetherToShowItsBox) {
  ScriptedServer server;
  std::vector<ScriptedServer::Reply> refusals(
      12, ScriptedServer::Failure(ErrorKind::Refused, "nein", 200));
  server.Script(zelmo_method::kSaveTask, refusals);
  ScriptedImport user;
  user.silentAnswers = {true};
  ImportRun run(server, user, {DataKind::Tasks, "c1"});
  run.Run(TItemList(12, Entry("R", kTaskBody)));
  EXPECT_EQ(user.failed.size(), 12u);
  EXPECT_EQ(user.errorBoxes, std::vector<std::string>(10, "nein"));

  ScriptedServer cut;
  cut.beforeCall = [&](const std::string&) { cut.Cancel(); };
  ScriptedImport stopped;
  ImportRun(cut, stopped, {DataKind::Tasks, "c1"}).Run(TItemList(2, Entry("R", kTaskBody)));
  EXPECT_EQ(stopped.failed.size(), 1u);
  EXPECT_TRUE(stopped.errorBoxes.empty());
}

// A failed save reaches the log with the server's text unchanged, whatever its kind; only a call
// the stop button cut ends the run.
TEST(ImportRun, AFailedSaveLogsItsTextAndOnlyACutCallEndsTheRun) {
  const std::string refusal = R"({"error":{"code":629,"message":"Duplikat"},"id":999})";
  const struct {
    ErrorKind kind;
    std::string text;
    bool runGoesOn;
  } cases[] = {
      {ErrorKind::Refused, refusal, true},
      {ErrorKind::NoAnswer, "ERROR: The server responded nothing!", true},
      {ErrorKind::Cancelled, "ERROR: The request was cancelled", false},
  };
  for (const auto& c : cases) {
    ScriptedServer server;
    server.Script(zelmo_method::kSaveTask, {ScriptedServer::Failure(c.kind, c.text, 200)});
    ScriptedImport user;
    ImportRun run(server, user, {DataKind::Tasks, "c1"});
    const ImportSummary summary = run.Run(TItemList(2, Entry("R", kTaskBody)));
    ASSERT_FALSE(run.ImportLog().empty()) << c.text;
    EXPECT_EQ(run.ImportLog()[0], "Item No. 0\"R\" -> Task Error: " + c.text);
    EXPECT_EQ(summary.failed, 1u) << c.text;
    EXPECT_EQ(summary.walked, c.runGoesOn ? 2u : 1u) << c.text;
    EXPECT_EQ(summary.stopped, !c.runGoesOn) << c.text;
  }
}

// The summary counts as imported only what arrived: a stop says how many failed and were
// skipped besides, and how many were never sent; a total with folders that sent nothing says so.
TEST(ImportRun, TheSummaryCountsWhatArrivedFailedAndWasNotSent) {
  struct Case {
    std::size_t entries, walked, empty, failed, skipped;
    bool stopped;
    std::string text;
  };
  const Case cases[] = {
      {5, 5, 0, 0, 0, false, "5 Einträge nach Zelmo 2.0 importiert"},
      {5, 5, 1, 2, 0, false,
       "2 von 5 Einträgen nach Zelmo 2.0 importiert, 2 fehlgeschlagen (siehe Protokoll)"},
      {5, 2, 0, 0, 0, true,
       "2 Einträge nach Zelmo 2.0 importiert - abgebrochen, 3 von 5 Einträgen nicht übertragen"},
      // Every second save refused, then a stop: the failures are not counted as imported.
      {64, 40, 0, 20, 0, true,
       "20 von 64 Einträgen nach Zelmo 2.0 importiert, 20 fehlgeschlagen (siehe Protokoll) - "
       "abgebrochen, 24 von 64 Einträgen nicht übertragen"},
      {10, 6, 1, 1, 3, true,
       "1 von 10 Einträgen nach Zelmo 2.0 importiert, 1 fehlgeschlagen (siehe Protokoll), 3 "
       "übersprungen, bereits importiert - abgebrochen, 4 von 10 Einträgen nicht übertragen"},
      {3, 0, 0, 0, 0, true,
       "0 Einträge nach Zelmo 2.0 importiert - abgebrochen, 3 von 3 Einträgen nicht übertragen"},
      // A total over folders of which some were never read: their entries were not sent.
      {167, 32, 0, 0, 0, false,
       "32 von 167 Einträgen nach Zelmo 2.0 importiert, 135 nicht übertragen"},
      {167, 67, 0, 2, 30, true,
       "35 von 167 Einträgen nach Zelmo 2.0 importiert, 2 fehlgeschlagen (siehe Protokoll), 30 "
       "übersprungen, bereits importiert - abgebrochen, 100 von 167 Einträgen nicht übertragen"},
  };
  for (const Case& c : cases) {
    ImportSummary summary;
    summary.started = true;
    summary.entries = c.entries;
    summary.walked = c.walked;
    summary.empty = c.empty;
    summary.failed = c.failed;
    summary.skipped = c.skipped;
    summary.stopped = c.stopped;
    EXPECT_EQ(ImportRun::SummaryText(summary), c.text) << c.entries << "/" << c.walked;
  }
}

}  // namespace
}  // namespace ravlen
