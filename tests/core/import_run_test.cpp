// The import run against the stand-in server in this process, with a scripted user.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/container_list.h"
#include "core/import_run.h"
#include "reader/item_entry.h"
#include "tests/core/scripted_import.h"
#include "tests/integration/import_records.h"
#include "tests/support/item_text.h"
#include "tests/support/result_text.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/zelmo-standin/support/in_process_standin.h"
#include "tests/zelmo/scripted_peer.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen {
namespace {

using Json = zelmo_standin::Json;
using ravlen_integration::ContactBody;
using ravlen_integration::ContactRecordBody;
using ravlen_integration::kOccurrenceBody;
using ravlen_integration::kSeriesBody;
using ravlen_integration::kTaskBody;
using test::EntryOf;
using test::ReadFile;
using test::ScriptedImport;
using test::TempFolder;
using test::WriteFile;

constexpr const char* kNoAnswer = "ERROR: The server responded nothing!";

// The stand-in server with a logged-in client.
struct Server {
  explicit Server(const std::vector<std::string>& args = {})
      : standin(args),
        rpc("http://127.0.0.1:" + std::to_string(standin.port()) + "/index.php",
            {std::chrono::seconds(10)}) {
    const Result<std::string> login = rpc.Login("demo", "demo");
    EXPECT_TRUE(login.ok()) << test::FailureText(login);
  }

  // The user's own folder of this kind.
  std::string Target(DataKind tab) {
    ContainerList list;
    BuildContainerList(QueryContainers(rpc, tab, ContainerType::Personal).value_or(""), list,
                       false);
    for (const ContainerPair& pair : list) {
      if (pair.AcceptsRecords()) {
        return pair.id;
      }
    }
    ADD_FAILURE() << "no writable folder";
    return {};
  }

  std::vector<Json> Records(DataKind tab) { return standin.DumpRecords(ApplicationName(tab)); }

  standin_test::InProcessStandin standin;
  TZ20Rpc rpc;
};

ImportSummary RunImport(Server& server, ScriptedImport& user, DataKind tab, const TItemList& items,
                        bool duplicateCheck = true) {
  ImportRun run(server.rpc, user, {tab, server.Target(tab), duplicateCheck});
  return run.Run(items);
}

std::string Picture(const TempFolder& folder, const std::string& name, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(i * 7 + 3);
  }
  WriteFile(folder / name, bytes);
  return folder / name;
}

// An entry as the reader makes it from a line "label=value" (placeholders become slots).
ItemEntry Entry(std::string_view label, std::string_view value) {
  return EntryOf(test::MakeEntry(label, value));
}

ItemEntry ContactEntry(const std::string& family, bool picture) {
  ItemEntry entry;
  entry.kind = ItemKind::Contact;
  entry.name = family;
  entry.record = ContactRecordBody(family, "Anna", "", picture);
  return entry;
}

// The run fills the slots: a contact gets the id and time of the picture uploaded just before
// it, an occurrence the series' uid JSON-escaped; a user's own text that looks like a
// placeholder goes out as it is, in every tab.
TEST(ImportRun, TheRunFillsTheSlotsAndNothingElse) {
  Server server;
  TempFolder folder;
  const std::string picture = Picture(folder, "RavlenS.jpg", 512);
  ItemEntry contact = ContactEntry("Slot", true);
  contact.record = RecordBody(R"("n_family":"Slot %%ZELMO20_PID%% %%ZELMO20_UID%%",)");
  AppendPictureMember(contact.record);
  contact.record += R"("note":"%%ZELMO20_TIME%%")";
  ScriptedImport user;
  ImportRun contacts(server.rpc, user,
                     {DataKind::Addressbook, server.Target(DataKind::Addressbook)});
  ImportSummary summary = contacts.Run({Entry("Slot(Bild)", picture), contact});
  EXPECT_EQ(summary.failed, 0u);
  const auto stored = server.Records(DataKind::Addressbook);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["record"]["n_family"], "Slot %%ZELMO20_PID%% %%ZELMO20_UID%%");
  EXPECT_EQ(stored[0]["record"]["note"], "%%ZELMO20_TIME%%");
  EXPECT_EQ(stored[0]["record"]["jpegphoto"],
            "index.php?method=Zelmobase.getImage&application=Zelmobase&location=tempFile&id=" +
                contacts.LastUpload().id +
                "&width=90&height=120&ratiomode=0&mtime=" + contacts.LastUpload().time);

  // The series' uid as the server gave it, quote and backslash included.
  using test::HttpAnswer;
  using test::TPeerStep;
  test::TScriptedPeer peer(
      {TPeerStep::Answer(HttpAnswer(R"({"result":{"id":1,"uid":"a\"b\\c"},"id":999})")),
       TPeerStep::Answer(HttpAnswer(R"({"result":{"id":2,"uid":"u2"},"id":999})")),
       TPeerStep::Answer(HttpAnswer(R"({"result":{"id":3,"uid":"u3"},"id":999})"))});
  TZ20Rpc rpc(peer.Url(), {std::chrono::seconds(10)});
  ItemEntry literal;
  literal.kind = ItemKind::Event;
  literal.name = "Vorlage";
  literal.record = RecordBody(R"("summary":"Vorlage %%ZELMO20_UID%%")");
  ScriptedImport calendarUser;
  // A target id as a user may type it goes in escaped, as every id does.
  ImportRun calendar(rpc, calendarUser, {DataKind::Calendar, R"(c"1\)"});
  summary = calendar.Run(
      {Entry("Team", kSeriesBody), Entry("Team (15.04.2013)", kOccurrenceBody), literal});
  EXPECT_EQ(summary.failed, 0u);
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const Json occurrence = Json::parse(requests[1].body())["params"]["recordData"];
  EXPECT_EQ(occurrence["uid"], "a\"b\\c") << requests[1].body();
  EXPECT_EQ(occurrence["container_id"]["id"], R"(c"1\)");
  EXPECT_EQ(occurrence["recurid"], "a\"b\\c-2013-04-15 11:00:00");
  // Sent as an event, not as a changed occurrence, with its text untouched.
  EXPECT_NE(requests[2].body().find("Calendar.saveEvent"), std::string::npos);
  EXPECT_NE(requests[2].body().find(R"("summary":"Vorlage %%ZELMO20_UID%%")"), std::string::npos)
      << requests[2].body();
}

TEST(ImportRun, WithoutATargetOnlyTheHintIsShown) {
  Server server;
  ScriptedImport user;
  ImportRun run(server.rpc, user, {DataKind::Tasks, ""});
  const ImportSummary summary = run.Run({Entry("R", kTaskBody)});
  EXPECT_FALSE(summary.started);
  EXPECT_EQ(user.events, std::vector<std::string>{std::string("info:Hinweis|") + kNoTargetText});
  EXPECT_TRUE(server.Records(DataKind::Tasks).empty());
}

// Contacts with their pictures byte for byte, a series with its changed occurrence linked to
// it, a task; the window sees the status, the progress and nothing else.
TEST(ImportRun, EveryKindArrivesAsSent) {
  Server server;
  TempFolder folder;
  const std::string picture = Picture(folder, "RavlenA.jpg", 100 * 1024);
  ScriptedImport user;
  const TItemList contacts = {Entry("Adler(Bild)", picture), ContactEntry("Adler", true),
                              ContactEntry("Berg", false)};
  ImportSummary summary = RunImport(server, user, DataKind::Addressbook, contacts);
  EXPECT_EQ(summary.failed, 0u);
  EXPECT_EQ(user.events,
            (std::vector<std::string>{"max:3", "pos:0", "status:Importiere: Adler(Bild)", "step",
                                      "events", "status:Importiere: Adler", "step", "events",
                                      "status:Importiere: Berg", "step", "events",
                                      "status:3 Einträge nach Zelmo 2.0 importiert"}));
  const auto stored = server.Records(DataKind::Addressbook);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["record"]["n_family"], "Adler");
  EXPECT_EQ(stored[0]["picture"]["size"], 100 * 1024);
  const std::string photo = stored[0]["record"]["jpegphoto"];
  EXPECT_EQ(photo.find("%%"), std::string::npos) << photo;
  EXPECT_EQ(stored[0]["record"]["created_by"], server.rpc.accountId());
  EXPECT_EQ(stored[1]["record"]["n_family"], "Berg");
  EXPECT_FALSE(stored[1]["record"].contains("jpegphoto"));
  EXPECT_FALSE(stored[1].contains("picture"));

  ScriptedImport calendarUser;
  const TItemList calendar = {Entry("Team (01.04.2013)", kSeriesBody),
                              Entry("Team (15.04.2013)", kOccurrenceBody)};
  ImportRun run(server.rpc, calendarUser, {DataKind::Calendar, server.Target(DataKind::Calendar)});
  summary = run.Run(calendar);
  EXPECT_EQ(summary.failed, 0u);
  const auto events = server.Records(DataKind::Calendar);
  ASSERT_EQ(events.size(), 2u);
  const std::string seriesUid = events[0]["uid"];
  EXPECT_FALSE(seriesUid.empty());
  EXPECT_EQ(events[1]["series_uid"], seriesUid);
  EXPECT_EQ(events[1]["record"]["uid"], seriesUid);
  EXPECT_EQ(events[1]["record"]["recurid"], seriesUid + "-2013-04-15 11:00:00");
  EXPECT_EQ(run.LastUid(), events[1]["uid"]);

  ScriptedImport taskUser;
  summary = RunImport(server, taskUser, DataKind::Tasks, {Entry("Report", kTaskBody)});
  EXPECT_EQ(summary.failed, 0u);
  const auto tasks = server.Records(DataKind::Tasks);
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]["record"]["organizer"], server.rpc.accountId());
  EXPECT_EQ(tasks[0]["record"]["summary"], "Report");
  EXPECT_EQ(taskUser.logQuestions, 0u) << "a run without log lines offers no log";
}

TEST(ImportRun, DuplicateCheckFollowsTheCheckBox) {
  for (const bool duplicateCheck : {true, false}) {
    Server server;
    ScriptedImport user;
    const ImportSummary summary = RunImport(
        server, user, DataKind::Addressbook,
        {ContactEntry("Zwilling", false), ContactEntry("Zwilling", false)}, duplicateCheck);
    EXPECT_EQ(server.Records(DataKind::Addressbook).size(), duplicateCheck ? 1u : 2u);
    EXPECT_EQ(summary.failed, duplicateCheck ? 1u : 0u);
    if (duplicateCheck) {
      // The server's message, with its HTML quotes made plain.
      ASSERT_EQ(user.errorBoxes.size(), 1u);
      EXPECT_EQ(user.errorBoxes[0].rfind(
                    "Der Eintrag \"Zwilling\" verursachte folgenden Fehler: \r\n\r\nDuplicate "
                    "contact: \"",
                    0),
                0u)
          << user.errorBoxes[0];
    }
  }
}

// A series whose own save fails leaves its changed occurrences unsent, each failed with its
// reason. A server that answers each changed occurrence with its series' uid gets every one of
// them linked to that series.
TEST(ImportRun, AFailedSeriesLeavesItsOccurrencesUnsent) {
  Server server({"--fault", "Calendar.saveEvent:2:empty"});  // the second series fails
  ScriptedImport user;
  ImportRun run(server.rpc, user, {DataKind::Calendar, server.Target(DataKind::Calendar)});
  const ImportSummary summary =
      run.Run({Entry("Team", kSeriesBody), Entry("Team (15.04.2013)", kOccurrenceBody),
               Entry("Team (22.04.2013)", kOccurrenceBody), Entry("Jour fixe", kSeriesBody),
               Entry("Jour fixe (15.04.2013)", kOccurrenceBody),
               Entry("Jour fixe (22.04.2013)", kOccurrenceBody)});
  EXPECT_EQ(summary.failed, 3u);
  ASSERT_EQ(user.errorBoxes.size(), 3u);
  EXPECT_EQ(user.errorBoxes[0], kNoAnswer);
  EXPECT_EQ(user.errorBoxes[1], kSeriesNotStoredText);
  EXPECT_EQ(user.errorBoxes[2], kSeriesNotStoredText);

  const std::vector<Json> records = server.Records(DataKind::Calendar);
  ASSERT_EQ(records.size(), 3u);
  const std::string seriesUid = records[0]["uid"].get<std::string>();
  EXPECT_FALSE(seriesUid.empty());
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(records[i]["uid"], seriesUid) << records[i].dump();
  }
  EXPECT_EQ(run.LastUid(), "");
}

// The log file's bytes, for every kind of failure: label lines, the reason, the record sent.
TEST(ImportRun, TheLogFileHoldsEveryFailureExactly) {
  Server server({"--fault", "Addressbook.saveContact:1:empty", "--fault",
                 "Zelmobase.uploadTempFile:1:empty", "--fault", "Calendar.saveEvent:1:empty",
                 "--fault", "Calendar.createRecurException:1:empty", "--fault",
                 "Tasks.saveTask:1:empty"});
  TempFolder folder;
  const std::string picture = Picture(folder, "RavlenL.jpg", 64);
  const std::string account = server.rpc.accountId();
  const std::string contactId = server.rpc.contactId();

  struct Case {
    DataKind tab;
    TItemList items;
    std::string log;
  };
  const auto record = [&](DataKind tab, const std::string& body) {
    return PrepareEntry(Entry("x", body), tab, server.Target(tab), account, contactId).text;
  };
  const std::string contact = ContactBody("Lang", "Lea", "", false);
  const std::vector<Case> cases = {
      {DataKind::Addressbook,
       {ItemEntry{}, Entry("Lang(Bild)", picture), Entry("Lang", contact)},
       "Item No. 0\"\" is empty -> no import\r\n"
       "Item No. 1\"Lang(Bild)\" -> Picture Upload Error: \r\n" +
           std::string(kNoAnswer) + "\r\nRequest: \r\n" + picture +
           "\r\n\r\n"
           "Item No. 2\"Lang\", Response: \r\n" +
           kNoAnswer + "\r\nRequest: \r\n" + record(DataKind::Addressbook, contact) + "\r\n\r\n"},
      {DataKind::Calendar,
       {Entry("Team", kSeriesBody), Entry("Team 2", kOccurrenceBody)},
       "Item No. 0\"Team\" -> Calendar-Event Error: " + std::string(kNoAnswer) + "\r\n" +
           record(DataKind::Calendar, kSeriesBody) +
           "\r\n\r\n"
           "Item No. 1\"Team 2\" -> Calendar-Exception Error: " +
           kSeriesNotStoredText + "\r\n" + record(DataKind::Calendar, kOccurrenceBody) +
           "\r\n\r\n"},
      {DataKind::Tasks,
       {Entry("Report", kTaskBody)},
       "Item No. 0\"Report\" -> Task Error: " + std::string(kNoAnswer) + "\r\n" +
           record(DataKind::Tasks, kTaskBody) + "\r\n\r\n"},
  };
  for (const auto& c : cases) {
    ScriptedImport user;
    const std::string path = folder / ("import-" + ApplicationName(c.tab) + ".log");
    WriteFile(path, "an older, longer log that must be replaced entirely");
    user.logChoices.push_back(path);
    const ImportSummary summary = RunImport(server, user, c.tab, c.items);
    EXPECT_EQ(summary.logFile, path);
    EXPECT_EQ(ReadFile(path), c.log) << ApplicationName(c.tab);
    EXPECT_EQ(user.events.back(), std::string("log?:") + kDefaultLogFileName);
  }
}

// Ten boxes, then the question; after OK failures are counted and logged without boxes. After
// Cancel the question comes back after each entry until the eleventh failure.
TEST(ImportRun, SilentModeAfterTheTenthFailure) {
  const ItemEntry bad = Entry("Kaputt", R"("summary":5)");
  const ItemEntry good = Entry("Gut", kTaskBody);
  struct Case {
    bool answer;
    TItemList items;
    std::size_t boxes, questions;
  };
  TItemList tenBad(10, bad);
  TItemList withOk = tenBad, withCancel = tenBad;
  withOk.insert(withOk.end(), {bad, good, bad});
  withCancel.insert(withCancel.end(), {good, good, bad, bad});
  const std::vector<Case> cases = {{true, withOk, 10, 1}, {false, withCancel, 12, 3}};
  for (const auto& c : cases) {
    Server server;
    ScriptedImport user;
    user.silentAnswers = {c.answer, c.answer, c.answer};
    ImportRun run(server.rpc, user, {DataKind::Tasks, server.Target(DataKind::Tasks)});
    const ImportSummary summary = run.Run(c.items);
    EXPECT_EQ(user.errorBoxes.size(), c.boxes) << c.answer;
    EXPECT_EQ(user.questions, c.questions) << c.answer;
    EXPECT_EQ(run.ShowErrors(), !c.answer);
    EXPECT_EQ(summary.failed, c.items.size() - 2 + (c.answer ? 1 : 0));
    EXPECT_EQ(user.failed.size(), summary.failed) << "every failure reaches the front end";
    EXPECT_EQ(run.ImportLog().size(), 3 * summary.failed);
    // The question follows the tenth failing entry directly.
    const auto tenthBox =
        std::find(user.events.begin(), user.events.end(), "failed:9:Kaputt") - user.events.begin();
    ASSERT_LT(tenthBox + 1, static_cast<long>(user.events.size()));
    EXPECT_EQ(user.events[tenthBox + 1], "ask");
  }
}

// An entry that fails in any way is counted, reported and logged with its reason; the run goes
// on, and the contact after a failed picture is stored without one.
TEST(ImportRun, AFailedPictureLeavesItsContactWithoutOne) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;
    bool fileMissing;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"unreadable file", {}, true, "ERROR: Cannot open the file "},
      {"no answer", {"--fault", "Zelmobase.uploadTempFile:1:empty"}, false, kNoAnswer},
      {"refused", {"--fault", "Zelmobase.uploadTempFile:1:html"}, false, "HTTP status 500"},
  };
  for (const auto& c : cases) {
    Server server(c.serverArgs);
    TempFolder folder;
    const std::string picture =
        c.fileMissing ? folder / "RavlenGone.jpg" : Picture(folder, "RavlenP.jpg", 2048);
    ScriptedImport user;
    ImportRun run(server.rpc, user, {DataKind::Addressbook, server.Target(DataKind::Addressbook)});
    const ImportSummary summary = run.Run(
        {Entry("Bild(Bild)", picture), ContactEntry("Bild", true), ContactEntry("Danach", true)});
    EXPECT_EQ(summary.failed, 1u) << c.name;
    ASSERT_EQ(user.errorBoxes.size(), 1u) << c.name;
    EXPECT_NE(user.errorBoxes[0].find(c.says), std::string::npos) << c.name << user.errorBoxes[0];
    const auto stored = server.Records(DataKind::Addressbook);
    ASSERT_EQ(stored.size(), 2u) << c.name;
    EXPECT_FALSE(stored[0]["record"].contains("jpegphoto")) << c.name;
    EXPECT_EQ(stored[0]["record"]["n_family"], "Bild") << c.name;
    // A contact whose picture entry is not just before it gets none either.
    EXPECT_FALSE(stored[1]["record"].contains("jpegphoto")) << c.name;
    EXPECT_EQ(run.LastUpload().id, "") << c.name;
    ASSERT_EQ(run.ImportLog().size(), 5u);
    EXPECT_EQ(run.ImportLog()[0], "Item No. 0\"Bild(Bild)\" -> Picture Upload Error: ");
    EXPECT_EQ(run.ImportLog()[3], picture);
  }
}

// An empty entry shows its box even in silent mode, steps the bar, logs one line and is no
// failure; its empty name makes the box begin with a blank.
TEST(ImportRun, EmptyEntriesAreShownAndLoggedButNotSent) {
  Server server;
  ScriptedImport user;
  ImportRun run(server.rpc, user, {DataKind::Tasks, server.Target(DataKind::Tasks)});
  const ImportSummary summary =
      run.Run({ItemEntry{}, Entry("Report", kTaskBody), EntryOf("Leer=")});
  EXPECT_EQ(summary.empty, 2u);
  EXPECT_EQ(summary.failed, 0u);
  EXPECT_EQ(user.events, (std::vector<std::string>{
                             "max:3", "pos:0", "step",
                             "box: ist als gelöscht markiert und wird nicht importiert!",
                             "status:Importiere: Report", "step", "events", "step",
                             "box:Leer ist als gelöscht markiert und wird nicht importiert!",
                             "status:3 Einträge nach Zelmo 2.0 importiert", "log?:ravlen.log"}));
  EXPECT_EQ(run.ImportLog(),
            (std::vector<std::string>{"Item No. 0\"\" is empty -> no import",
                                      "Item No. 2\"Leer\" is empty -> no import"}));
  EXPECT_EQ(server.Records(DataKind::Tasks).size(), 1u);
}

// A stop request ends the run before the next entry: the summary says what was left out, the
// log names it, and nothing after it reaches the server.
TEST(ImportRun, AStopEndsTheRunAfterTheCurrentEntry) {
  Server server;
  ScriptedImport user;
  user.stopAfter = 2;
  ImportRun run(server.rpc, user, {DataKind::Tasks, server.Target(DataKind::Tasks)});
  const ImportSummary summary = run.Run(TItemList(5, Entry("Report", kTaskBody)));
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(summary.walked, 2u);
  EXPECT_EQ(server.Records(DataKind::Tasks).size(), 2u);
  EXPECT_EQ(user.status,
            "2 Einträge nach Zelmo 2.0 importiert - abgebrochen, 3 von 5 Einträgen nicht "
            "übertragen");
  EXPECT_EQ(run.ImportLog(),
            std::vector<std::string>{"Import stopped before Item No. 2: 3 entries not sent"});
  EXPECT_EQ(user.logQuestions, 1u);
}

// The stop button cuts a call that waits: that entry counts as failed without a box, and the
// run ends there as after a stop. The client works again once re-armed.
TEST(ImportRun, ACancelledCallEndsTheRun) {
  Server server;
  ScriptedImport user;
  user.onPendingEvents = [&](std::size_t entry) {
    if (entry == 1) {
      server.rpc.Cancel();
    }
  };
  ImportRun run(server.rpc, user, {DataKind::Tasks, server.Target(DataKind::Tasks)});
  const ImportSummary summary = run.Run(TItemList(4, Entry("Report", kTaskBody)));
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(summary.walked, 2u);
  EXPECT_EQ(summary.failed, 1u);
  EXPECT_TRUE(user.errorBoxes.empty());
  EXPECT_EQ(user.failed.size(), 1u);
  EXPECT_EQ(run.ImportLog().size(), 4u);
  EXPECT_EQ(run.ImportLog()[0].rfind("Item No. 1\"Report\" -> Task Error: ERROR: ", 0), 0u);
  EXPECT_EQ(run.ImportLog()[3], "Import stopped before Item No. 2: 2 entries not sent");
  server.rpc.Rearm();
  EXPECT_TRUE(server.rpc.Logout().ok());
  EXPECT_EQ(server.Records(DataKind::Tasks).size(), 1u);
}

}  // namespace
}  // namespace ravlen
