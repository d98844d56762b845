// The import run started from the window: each tab, the failure boxes and silent mode, the log
// file, the hints, and what the window allows while a run waits for the server.

#include "core/import_journal.h"
#include "core/import_run.h"
#include "tests/core/main_window_fixture.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen::window_test {
namespace {

using test::ReadFile;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ImportTest : public MainWindowTest {
 protected:
  // Clicks the import button and returns every status text the run shows.
  std::vector<std::string> Import() {
    // Statuses are cleared first, so only this run's texts come back. The tests read the server
    // right after this, which relies on the click returning only once the run has ended.
    view_.statuses.clear();
    logic_->srcImportButtonClick();
    return view_.statuses;
  }

  // Runs `during` on the window's thread once, as soon as the run begins its first entry.
  void WhileTheFirstEntryIsSent(std::function<void()> during) {
    // The hook clears itself before calling during, so it fires once, and a status set inside
    // during cannot enter it again. It matches the "Importiere: " prefix that each entry's status
    // carries.
    view_.onStatus = [this, during](const std::string& text) {
      if (text.starts_with("Importiere: ")) {
        view_.onStatus = nullptr;
        during();
      }
    };
  }
};

// The window's summary counts Outlook items, and its numbers add up: a picture belongs to its
// contact, a changed occurrence is an item, a cancelled occurrence and a distribution list are
// not imported; failures, skips and a stop are said; one is said in the singular.
TEST(ItemSummaryTest, CountsOutlookItemsThatAddUp) {
  // Builds an item of the given kind: a picture gets a file path, Empty and NotImported get no
  // record, and any other kind gets a one-field record.
  const auto entry = [](ItemKind kind) {
    ItemEntry e;
    e.kind = kind;
    if (kind == ItemKind::Picture) {
      e.picturePath = "bild.jpg";
    } else if (kind != ItemKind::Empty && kind != ItemKind::NotImported) {
      e.record.Append("\"x\":1");
    }
    return e;
  };
  using K = ItemKind;
  const struct {
    const char* what;
    std::vector<ItemKind> kinds;
    // 0 means the run was not stopped and walked every item. In the stop case, 2 means the picture
    // and its contact at indices 0 and 1 were walked, which leaves 2 of the 3 contacts unsent.
    std::size_t walked;  // 0: all
    // These are indices into kinds, pictures included. In "a picture that arrived, its contact
    // failed", index 1 is the contact after the picture, so 1 of the 2 contacts counts as
    // imported.
    std::set<std::size_t> failed, skipped;
    const char* text;
  } cases[] = {
      {"contacts, one with a picture",
       {K::Picture, K::Contact, K::Contact},
       0,
       {},
       {},
       "2 Einträge nach Zelmo 2.0 importiert (1 mit Bild)"},
      {"one contact", {K::Contact}, 0, {}, {}, "1 Eintrag nach Zelmo 2.0 importiert"},
      {"a series with a changed and a cancelled occurrence",
       {K::Event, K::ChangedOccurrence, K::Empty},
       0,
       {},
       {},
       "2 von 3 Einträgen nach Zelmo 2.0 importiert, 1 nicht importiert (siehe Protokoll)"},
      {"a distribution list",
       {K::Contact, K::NotImported},
       0,
       {},
       {},
       "1 von 2 Einträgen nach Zelmo 2.0 importiert, 1 nicht importiert (siehe Protokoll)"},
      {"a picture that failed, its contact arrived",
       {K::Picture, K::Contact},
       0,
       {0},
       {},
       "1 Eintrag nach Zelmo 2.0 importiert, 1 Bild nicht übertragen (siehe Protokoll)"},
      {"a picture that arrived, its contact failed",
       {K::Picture, K::Contact, K::Contact},
       0,
       {1},
       {},
       "1 von 2 Einträgen nach Zelmo 2.0 importiert, 1 fehlgeschlagen (siehe Protokoll)"},
      {"a failure and a skip",
       {K::Task, K::Task, K::Task},
       0,
       {0},
       {1},
       "1 von 3 Einträgen nach Zelmo 2.0 importiert, 1 fehlgeschlagen (siehe Protokoll), 1 "
       "übersprungen, bereits importiert"},
      {"a skipped contact with its picture",
       {K::Picture, K::Contact, K::Contact},
       0,
       {},
       {0, 1},
       "1 von 2 Einträgen nach Zelmo 2.0 importiert, 1 übersprungen, bereits importiert"},
      {"stopped after the first contact and its picture",
       {K::Picture, K::Contact, K::Contact, K::Contact},
       2,
       {},
       {},
       "1 Eintrag nach Zelmo 2.0 importiert - abgebrochen, 2 von 3 Einträgen nicht übertragen"},
      {"stopped after a failure: only what arrived counts as imported",
       {K::Task, K::Task, K::Task, K::Task},
       3,
       {1},
       {2},
       "1 von 4 Einträgen nach Zelmo 2.0 importiert, 1 fehlgeschlagen (siehe Protokoll), 1 "
       "übersprungen, bereits importiert - abgebrochen, 1 von 4 Einträgen nicht übertragen"},
  };
  // Trace of the last case: task 0 arrives, task 1 fails, task 2 is skipped and task 3 is never
  // reached (walked 3 of 4). That gives 1 of 4 imported and 1 of 4 not sent.
  for (const auto& c : cases) {
    TItemList items;
    for (ItemKind kind : c.kinds) {
      items.push_back(entry(kind));
    }
    // A walked count of 0 becomes the whole list with stopped false, so ItemSummaryText sees the
    // same numbers as a run that finished.
    const bool stopped = c.walked != 0;
    EXPECT_EQ(ItemSummaryText(items, stopped ? c.walked : items.size(), stopped,
                              RunOutcome{c.failed, c.skipped}),
              c.text)
        << c.what;
  }
}

struct TabImportCase {
  int tab;
  const char* folder;
  const char* application;
  std::size_t records;
  const char* summary;
};

class TabImportTest : public ImportTest, public ::testing::WithParamInterface<TabImportCase> {};

TEST_P(TabImportTest, EveryEntryReachesTheChosenFolder) {
  const TabImportCase& c = GetParam();
  ReadyToImport(c.tab, c.folder);
  // The expected statuses come from the item list as read: one "Importiere: " line per entry, in
  // order, then the tab's summary.
  std::vector<std::string> expected;
  for (const ItemEntry& entry : logic_->ItemList()) {
    expected.push_back("Importiere: " + entry.name);
  }
  expected.push_back(c.summary);

  EXPECT_EQ(Import(), expected);
  EXPECT_THAT(TakeShown(), IsEmpty()) << "no failure, so no box and no save dialog";
  // The progress bar must end at its maximum once every entry has been sent.
  EXPECT_EQ(view_.progressPosition, view_.progressMaximum);
  EXPECT_EQ(view_.workerRuns, 1);
  // One worker run, plus at least one hand-over from it to the window's thread, show that the run
  // took the worker path.
  EXPECT_GT(view_.handedOver, 0) << "the run's reports come from the worker";
  EXPECT_EQ(server_->DumpRecords(c.application).size(), c.records);
  // The same data can be sent again: the item list and the button stay.
  EXPECT_TRUE(logic_->Usable(C::srcImportButton));
  EXPECT_TRUE(view_.Enabled(C::srcImportButton));
  EXPECT_FALSE(logic_->ItemList().empty());
}

// Tab 0 imports contacts, tab 1 calendar entries and tab 2 tasks. records is how many records the
// server holds afterwards, matching the count in the summary.
INSTANTIATE_TEST_SUITE_P(Tabs, TabImportTest,
                         ::testing::Values(TabImportCase{0, "Kontakte", "Addressbook", 2,
                                                         "2 Einträge nach Zelmo 2.0 importiert"},
                                           TabImportCase{1, "Kalender", "Calendar", 1,
                                                         "1 Eintrag nach Zelmo 2.0 importiert"},
                                           TabImportCase{2, "Aufgaben", "Tasks", 1,
                                                         "1 Eintrag nach Zelmo 2.0 importiert"}));

// A client whose contacts fail with something that is no std::exception, on the worker.
class ContactThrowingRpc : public TZ20Rpc {
 public:
  using TZ20Rpc::TZ20Rpc;
  // Throws an int, which is not a std::exception, so the run's handling of unknown exceptions is
  // exercised. Every other RPC method is inherited unchanged.
  Result<std::string> SaveContact(const std::string&, bool) override { throw 42; }
};

// What a run throws, on the worker or on the window's thread while the worker waits for it,
// ends in the window's error box; the run's lock is lifted and nothing else is shown.
TEST_F(ImportTest, WhatARunThrowsOnEitherThreadEndsInTheErrorBox) {
  struct Case {
    const char* thread;
    bool throwingClient;
    const char* box;
  };
  // In the worker case the client throws inside the run. In the window case a status callback
  // throws on the window's thread while the worker waits. Each case gets a fresh window.
  for (const Case& c : {Case{"worker", true, "error||Unbekannter Fehler"},
                        Case{"window", false, "error||Statuszeile kaputt"}}) {
    SCOPED_TRACE(c.thread);
    // newServer_ is reset first, so the window case does not inherit the throwing client from the
    // worker case.
    newServer_ = nullptr;
    if (c.throwingClient) {
      newServer_ = [](const std::string& address) {
        return std::make_unique<ContactThrowingRpc>(address);
      };
    }
    NewWindow();
    ReadyToImport(0, "Kontakte");
    if (!c.throwingClient) {
      WhileTheFirstEntryIsSent([] { throw std::runtime_error("Statuszeile kaputt"); });
    }
    Import();
    EXPECT_THAT(TakeShown(), ElementsAre(c.box));
    EXPECT_EQ(view_.workerRuns, 1);
    // After the error the run's lock is lifted: importing is off, the import button is back in
    // place of the stop button, and the tabs are usable again.
    EXPECT_FALSE(logic_->Importing());
    EXPECT_TRUE(view_.Visible(C::srcImportButton));
    EXPECT_FALSE(view_.Visible(C::srcStopButton));
    EXPECT_TRUE(logic_->Usable(C::TabControlZelmo));
    EXPECT_TRUE(view_.Enabled(C::srcImportButton));
  }
}

// A log of notes only (a distribution list left out) is offered with a question first; only Yes
// opens the save dialog.
TEST_F(ImportTest, ALogOfNotesOnlyIsOfferedFirst) {
  // The folder holds contact A plus one item that the run leaves out, so the log holds notes but
  // no failures.
  UseMailbox(OneStoreMailbox(json::array({Folder(
      "Kontakte", 2,
      {Contact("A", "a"), test::Contact({{"Class", 69}, {"Subject", "Verteiler Nord"}})})})));
  ReadyToImport(0, "Kontakte");
  const std::string question = std::string("question|Log-Datei sichern als|") + kNotesOnlyQuestion;
  // No declines the question, so no save dialog follows and no log is written.
  view_.answers.push_back(DialogAnswer::No);
  Import();
  EXPECT_THAT(TakeShown(), ElementsAre(question));

  const std::string log = (dir_ / "notes.log").string();
  // The duplicates box is ticked because the first run already stored contact A. Without it, this
  // run would refuse the contact as a duplicate and the log would no longer hold notes only.
  logic_->ContactsDuplicatesCheckBoxChange(true);  // the contact is there from the first run
  view_.answers.push_back(DialogAnswer::Yes);
  // The queued file name answers the save dialog that Yes opens. The log written there must name
  // the left-out item.
  view_.fileNames.push_back(log);
  Import();
  EXPECT_THAT(TakeShown(), ElementsAre(question, "save|Log-Datei sichern als|ravlen.log"));
  EXPECT_THAT(ReadFile(log), HasSubstr("Verteiler Nord"));
}

// The box of a cancelled occurrence names its series and its day.
TEST_F(ImportTest, ACancelledOccurrenceIsNamedInItsBox) {
  // Switches to the demo mailbox, whose calendar folder name starts with "Kalender (".
  logic_->SetOutlookSource(OutlookSource::ForFile(test::DemoMailbox().string()));
  ReadyToImport(1, "Kalender (");
  Import();
  const std::vector<std::string> shown = TakeShown();
  // Contains is used because the run may show other boxes beside the one for the cancelled
  // occurrence.
  EXPECT_THAT(shown, Contains(AllOf(StartsWith("message||Jour fixe Vertrieb ("),
                                    EndsWith(") ist als gelöscht markiert und wird nicht "
                                             "importiert!"))));
}

TEST_F(ImportTest, AfterTenFailuresSilentModeIsOfferedAndTheLogIsSaved) {
  json contacts = json::array();
  for (int i = 0; i < 12; ++i) {
    contacts.push_back(Contact("Name" + std::to_string(i), "V"));
  }
  UseMailbox(OneStoreMailbox(json::array({Folder("Kontakte", 2, contacts)})));
  // The fault rule makes saveContact fail, and the expectations below show that all 12 saves fail.
  StartServer({"--fault", "Addressbook.saveContact:1:rpc-error"});
  ReadyToImport(0, "Kontakte");
  // Ok answers the silent-mode question asked after the tenth failure box, so failures 11 and 12
  // show no box. That gives 10 messages, the question and the save dialog: 12 shown in all.
  view_.answers.push_back(DialogAnswer::Ok);  // silent mode: yes
  const auto logPath = dir_ / "import.log";
  // This name answers the save dialog that ends the run.
  view_.fileNames.push_back(logPath.string());

  const auto statuses = Import();
  EXPECT_EQ(statuses.back(),
            "0 von 12 Einträgen nach Zelmo 2.0 importiert, 12 fehlgeschlagen (siehe Protokoll)");
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 12u) << ::testing::PrintToString(shown);
  for (int i = 0; i < 10; ++i) {
    EXPECT_THAT(shown[static_cast<std::size_t>(i)], StartsWith("message||Der Eintrag \""));
  }
  EXPECT_EQ(shown[10], std::string("question||") + kSilentModeQuestion);
  EXPECT_EQ(shown[11], "save|Log-Datei sichern als|ravlen.log");

  const std::string log = ReadFile(logPath);
  // The log starts directly with the header of the first failed item.
  EXPECT_THAT(log, StartsWith("Item No. 0\""));
  EXPECT_NE(log.substr(0, 3), "\xEF\xBB\xBF");
  std::size_t lines = 0;
  // Counts the line ends and checks that each LF is preceded by CR. The at > 0 assertion guards
  // the look back at index at - 1.
  for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(log[at - 1], '\r') << "every line ends with CR LF";
    ++lines;
  }
  // 12 failed contacts at five lines each give 60 line ends.
  EXPECT_EQ(lines, 12u * 5u) << "five lines per failed contact";
  EXPECT_THAT(log, HasSubstr("Item No. 11\""));
  // The last line is terminated as well, so the file ends with CR LF.
  EXPECT_THAT(log.substr(log.size() - 2), "\r\n");
  EXPECT_THAT(server_->DumpRecords("Addressbook"), IsEmpty());

  // The next run offers the file chosen last.
  view_.answers.push_back(DialogAnswer::Cancel);
  // Cancel answers the save dialog. The test only checks that the dialog offers the path chosen in
  // the previous run instead of ravlen.log.
  Import();
  EXPECT_THAT(TakeShown(), Contains("save|Log-Datei sichern als|" + logPath.string()));
}

TEST_F(ImportTest, DuplicatesAreCheckedUnlessTheBoxIsTicked) {
  ReadyToImport(0, "Kontakte");
  Import();
  ASSERT_EQ(server_->DumpRecords("Addressbook").size(), 2u);
  // Sent again, both contacts are refused as duplicates ...
  Import();
  // Each refused duplicate shows its own box, then the log is offered under the default name.
  EXPECT_THAT(TakeShown(), ElementsAre(StartsWith("message||Der Eintrag \""),
                                       StartsWith("message||Der Eintrag \""),
                                       "save|Log-Datei sichern als|ravlen.log"));
  EXPECT_EQ(server_->DumpRecords("Addressbook").size(), 2u);
  // ... and with "Doppelte Kontakte ignorieren" ticked they are stored once more.
  logic_->ContactsDuplicatesCheckBoxChange(true);
  Import();
  EXPECT_THAT(TakeShown(), IsEmpty());
  // 4 is the 2 contacts from the first run plus the 2 stored again with the box ticked; the
  // refused run added none.
  EXPECT_EQ(server_->DumpRecords("Addressbook").size(), 4u);
}

TEST_F(ImportTest, WithoutATargetTheRunSaysSoAndSendsNothing) {
  ReadyToImport(0, "Kontakte");
  // Clearing the target with row -1 keeps the data read, so the only missing precondition is the
  // target.
  logic_->ListBoxSelectionChange(C::ListBoxPersonal, -1, /*byUser=*/true);
  Import();
  EXPECT_THAT(TakeShown(), ElementsAre("information|Hinweis|Sie müssen zuerst einen Ordner "
                                       "auswählen, in den Importiert werden soll!"));
  EXPECT_THAT(server_->DumpRecords("Addressbook"), IsEmpty());
}

TEST_F(ImportTest, WithNothingReadTheRunSaysSoAndSendsNothing) {
  UseMailbox(OneStoreMailbox(
      json::array({Folder("Kontakte", 2, json::array({Contact("A", "a")})), Folder("Leer", 2)})));
  ReadyToImport(0, "Kontakte");
  // Reading the empty folder "Leer" leaves Import enabled with an empty item list, so the refusal
  // comes from the click handler, before any worker run.
  Pick(C::SrcFolders, "Leer");
  logic_->SrcFoldersReadClick();
  ASSERT_TRUE(logic_->ItemList().empty());
  ASSERT_TRUE(view_.Enabled(C::srcImportButton));
  Import();
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_THAT(shown[0], StartsWith("information|Hinweis|Es wurden noch keine Daten eingelesen"));
  EXPECT_THAT(server_->DumpRecords("Addressbook"), IsEmpty());
  EXPECT_EQ(view_.workerRuns, 0);
}

TEST_F(ImportTest, DuringARunOnlyTheStopWorksAndEscapeCutsTheWaitingCall) {
  // Every save waits long for its answer; the stop must not wait for it.
  StartServer({"--fault", "Addressbook.saveContact:1:slow:3000"});
  ReadyToImport(0, "Kontakte");
  // The item count before the run, compared inside the hook to show that the blocked events did
  // not reread or drop the data.
  const std::size_t entries = logic_->ItemList().size();
  // The hook runs while the first entry's save is held up by the slow fault, so the run is
  // mid-flight for every check inside it.
  WhileTheFirstEntryIsSent([&] {
    EXPECT_TRUE(logic_->Importing());
    // Every control the run relies on is unusable in the logic, and the view shows the stop button
    // instead of the import button.
    for (C control : {C::TabControlZelmo, C::ListBoxPersonal, C::ListBoxShared, C::ButtonNewFolder,
                      C::CheckBoxDeletedFolder, C::SrcStores, C::SrcFolders, C::SrcFoldersScan,
                      C::SrcFoldersRead, C::ToolButtonZelmoConnect, C::ToolButtonZelmoDisconnect}) {
      EXPECT_FALSE(logic_->Usable(control)) << static_cast<int>(control);
    }
    EXPECT_FALSE(view_.Enabled(C::ListBoxPersonal));
    EXPECT_FALSE(view_.Enabled(C::GroupBoxFolderOptions));
    EXPECT_FALSE(view_.Enabled(C::ToolButtonZelmoDisconnect));
    EXPECT_TRUE(view_.Visible(C::srcStopButton));
    EXPECT_FALSE(view_.Visible(C::srcImportButton));
    // Events for what the run relies on change nothing.
    logic_->ListBoxSelectionChange(C::ListBoxShared, 0, /*byUser=*/true);
    logic_->SrcFoldersScanClick();
    logic_->ToolButtonZelmoDisconnectClick();
    logic_->TabControlZelmoChange(2);
    EXPECT_EQ(logic_->SelectedRow(C::ListBoxShared), -1);
    EXPECT_EQ(logic_->SelectedRow(C::ListBoxPersonal), 0);
    EXPECT_EQ(logic_->SelectedKind(), DataKind::Addressbook);
    EXPECT_EQ(view_.Selection(C::TabControlZelmo), 0);
    EXPECT_TRUE(logic_->Connected());
    EXPECT_EQ(logic_->ItemList().size(), entries);
    // Stop is called while the save still waits on the slow server. The run must end without
    // waiting for that save's answer.
    logic_->srcStopButtonClick();  // Escape
  });
  const auto statuses = Import();

  EXPECT_THAT(statuses.back(), HasSubstr("abgebrochen"));
  // An empty server shows that the waiting save was cut rather than completed.
  EXPECT_THAT(server_->DumpRecords("Addressbook"), IsEmpty()) << "the waiting save was cut";
  EXPECT_THAT(TakeShown(), ElementsAre("save|Log-Datei sichern als|ravlen.log"));
  // Everything is back as before the run.
  EXPECT_FALSE(logic_->Importing());
  EXPECT_TRUE(view_.Enabled(C::TabControlZelmo));
  EXPECT_TRUE(view_.Enabled(C::ListBoxPersonal));
  EXPECT_TRUE(view_.Enabled(C::GroupBoxFolderOptions));
  EXPECT_TRUE(view_.Enabled(C::SrcFoldersRead));
  EXPECT_TRUE(view_.Enabled(C::ToolButtonZelmoDisconnect));
  // Connect stays off because the session is still connected after the stop.
  EXPECT_FALSE(view_.Enabled(C::ToolButtonZelmoConnect));
  EXPECT_TRUE(view_.Visible(C::srcImportButton) && view_.Enabled(C::srcImportButton));
  EXPECT_FALSE(view_.Visible(C::srcStopButton));
  EXPECT_EQ(logic_->SelectedRow(C::ListBoxPersonal), 0);

  // The server client works again after the stop.
  logic_->ButtonNewFolderClick();
  EXPECT_THAT(Lines(C::ListBoxPersonal), Contains("Outlook Import"));
}

TEST_F(ImportTest, ClosingDuringARunStopsItThenClosesTheWindow) {
  StartServer({"--fault", "Addressbook.saveContact:1:slow:3000"});
  ReadyToImport(0, "Kontakte");
  // Yes answers the close question asked from inside the hook, and that answer stops the run.
  view_.answers.push_back(DialogAnswer::Yes);  // stop the import
  // During a run FormCloseQuery refuses the close. The close is requested once, after the run has
  // ended.
  WhileTheFirstEntryIsSent([&] { EXPECT_FALSE(logic_->FormCloseQuery()); });
  Import();
  EXPECT_EQ(view_.closeRequests, 1) << "the window closes once the run has ended";
  EXPECT_THAT(TakeShown(),
              ElementsAre(StartsWith("question|Ravlen beenden...|Ein Import läuft noch."),
                          "save|Log-Datei sichern als|ravlen.log"));
  EXPECT_THAT(server_->DumpRecords("Addressbook"), IsEmpty());
  // The close that follows asks about the connection as usual.
  view_.answers.push_back(DialogAnswer::Yes);
  EXPECT_TRUE(logic_->FormCloseQuery());
  EXPECT_EQ(Status(), "Zelmo 2.0 abgemeldet...");
}

TEST_F(ImportTest, ClosingDuringARunAndNoLetsItFinish) {
  StartServer({"--fault", "Addressbook.saveContact:1:slow:200"});
  ReadyToImport(0, "Kontakte");
  // No answers the close question, so the run finishes, stores both contacts and never requests a
  // close.
  view_.answers.push_back(DialogAnswer::No);
  WhileTheFirstEntryIsSent([&] { EXPECT_FALSE(logic_->FormCloseQuery()); });
  const auto statuses = Import();
  EXPECT_EQ(statuses.back(), "2 Einträge nach Zelmo 2.0 importiert");
  EXPECT_EQ(server_->DumpRecords("Addressbook").size(), 2u);
  EXPECT_EQ(view_.closeRequests, 0);
}

// A run into a folder that has some of the entries already asks once, with Ja, Nein and
// Abbrechen; the answer chooses what is sent.
TEST_F(ImportTest, ARerunAsksOnceAndTheAnswerChoosesWhatIsSent) {
  // The journal is kept in the test folder and handed to a new window, because journal_ is read
  // only when a window is made.
  const ImportJournal journal((dir_ / "state" / "journal.jsonl").string());
  journal_ = &journal;
  NewWindow();
  const json eins = test::Task({{"Subject", "Eins"}, {"EntryID", "T1"}});
  const json zwei = test::Task({{"Subject", "Zwei"}, {"EntryID", "T2"}});
  UseMailbox(OneStoreMailbox(json::array({Folder("Aufgaben", 3, {eins})})));
  ReadyToImport(2, "Aufgaben");
  EXPECT_EQ(Import().back(), "1 Eintrag nach Zelmo 2.0 importiert");
  EXPECT_THAT(TakeShown(), IsEmpty()) << "nothing had arrived before";
  // With nothing left to send, the question is whether to send it again; No sends nothing.
  view_.answers.push_back(DialogAnswer::No);
  EXPECT_THAT(Import(), IsEmpty());
  // The date in the question is the time of the journal's last line, formatted by JournalDateText.
  EXPECT_THAT(TakeShown(), ElementsAre("question|Erneuter Import|Der Eintrag wurde bereits am " +
                                       JournalDateText(journal.Read()->lines.back().time) +
                                       " in diesen Ordner importiert. Soll er noch einmal "
                                       "übertragen werden?"));
  EXPECT_EQ(server_->DumpRecords("Tasks").size(), 1u);

  // The folder now holds Eins, which is already journaled, and the new Zwei. A rescan and a fresh
  // read pick up both.
  UseMailbox(OneStoreMailbox(json::array({Folder("Aufgaben", 3, {eins, zwei})})));
  logic_->SrcFoldersScanClick();
  Pick(C::SrcStores, "Persönliche Ordner");
  Pick(C::SrcFolders, "Aufgaben");
  logic_->SrcFoldersReadClick();
  const std::string date = JournalDateText(journal.Read().value().lines.back().time);
  ASSERT_EQ(logic_->ItemList().size(), 2u);
  const std::string importingEins = "Importiere: " + logic_->ItemList()[0].name;
  const std::string importingZwei = "Importiere: " + logic_->ItemList()[1].name;
  // Each step imports again with one queued answer, and the stored count adds up across steps.
  // Cancel sends nothing (1 stored). Yes sends only Zwei (2 stored), after which both are
  // journaled and the question changes to "Alle 2". Yes then sends both (4 stored), and No sends
  // nothing (still 4).
  const struct {
    DialogAnswer answer;
    std::string question;
    std::vector<std::string> statuses;
    std::size_t stored;
    bool logOffered;
  } steps[] = {
      {DialogAnswer::Cancel,
       "1 von 2 Einträgen wurden bereits am " + date +
           " in diesen Ordner importiert. Nur die übrigen 1 übertragen?",
       {},
       1,
       false},
      {DialogAnswer::Yes,
       "1 von 2 Einträgen wurden bereits am " + date +
           " in diesen Ordner importiert. Nur die übrigen 1 übertragen?",
       {importingZwei,
        "1 von 2 Einträgen nach Zelmo 2.0 importiert, 1 übersprungen, bereits importiert"},
       2,
       true},
      {DialogAnswer::Yes,
       "Alle 2 Einträge wurden bereits am " + date +
           " in diesen Ordner importiert. Sollen alle noch einmal übertragen werden?",
       {importingEins, importingZwei, "2 Einträge nach Zelmo 2.0 importiert"},
       4,
       false},
      {DialogAnswer::No,
       "Alle 2 Einträge wurden bereits am " + date +
           " in diesen Ordner importiert. Sollen alle noch einmal übertragen werden?",
       {},
       4,
       false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.question);
    view_.answers.push_back(step.answer);
    EXPECT_EQ(Import(), step.statuses);
    std::vector<std::string> expected = {"question|Erneuter Import|" + step.question};
    // The skip in the second step is a note, so the notes-only question follows it. No answer is
    // queued for that question, so no save dialog opens.
    if (step.logOffered) {
      // Skipped entries are notes, not failures: the log is offered first, and not taken.
      expected.push_back(std::string("question|Log-Datei sichern als|") + kNotesOnlyQuestion);
    }
    EXPECT_EQ(TakeShown(), expected);
    EXPECT_EQ(server_->DumpRecords("Tasks").size(), step.stored);
    EXPECT_TRUE(logic_->Usable(C::srcImportButton));
  }
}

}  // namespace
}  // namespace ravlen::window_test
