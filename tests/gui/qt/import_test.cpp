// The import run from the Qt window: on a worker thread while the window handles events, the
// controls locked meanwhile, Escape and the close event stopping it.

#include <QTest>
#include <QTimer>

#include "core/import_run.h"
#include "window_fixture.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen::gui_test {
namespace {

using test::ReadFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ImportTest : public WindowTest {
 protected:
  // Clicks the import button and records every status text the run shows.
  std::vector<std::string> Import() {
    std::vector<std::string> statuses;
    auto connection =
        QObject::connect(window_->StatusBar, &QStatusBar::messageChanged,
                         [&](const QString& text) { statuses.push_back(text.toStdString()); });
    QTest::mouseClick(window_->srcImportButton, Qt::LeftButton);
    QObject::disconnect(connection);
    return statuses;
  }

  // Runs `during` as soon as the run has begun sending its first entry.
  void WhileTheFirstEntryIsSent(std::function<void()> during) {
    QTimer::singleShot(0, window_.get(), [this, during] {
      ASSERT_TRUE(QTest::qWaitFor([this] { return Status().starts_with("Importiere: "); }, 10000));
      during();
    });
  }
};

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
  std::vector<std::string> expected;
  for (const ItemEntry& entry : window_->Logic().ItemList()) {
    expected.push_back("Importiere: " + entry.name);
  }
  expected.push_back(c.summary);

  EXPECT_EQ(Import(), expected);
  EXPECT_THAT(TakeShown(), IsEmpty()) << "no failure, so no box and no save dialog";
  EXPECT_EQ(window_->ImportProgressBar->value(), window_->ImportProgressBar->maximum());
  const auto records = server_->DumpRecords(c.application);
  EXPECT_EQ(records.size(), c.records);
  // The same data can be sent again: the item list and the button stay.
  EXPECT_TRUE(window_->srcImportButton->isEnabled());
  EXPECT_FALSE(window_->Logic().ItemList().empty());
}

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
  Result<std::string> SaveContact(const std::string&, bool) override { throw 42; }
};

// What the worker throws ends in the error box and the window is usable again: the exception
// does not leave the worker's thread, so the program does not end.
TEST_F(ImportTest, WhatTheWorkerThrowsEndsInTheErrorBox) {
  newServer_ = [](const std::string& address) {
    return std::make_unique<ContactThrowingRpc>(address);
  };
  NewWindow();
  ReadyToImport(0, "Kontakte");
  Import();
  EXPECT_THAT(TakeShown(), ElementsAre("error||Unbekannter Fehler"));
  EXPECT_FALSE(window_->Logic().Importing());
  EXPECT_TRUE(window_->srcImportButton->isVisible());
  EXPECT_FALSE(window_->srcStopButton->isVisible());
  EXPECT_TRUE(window_->TabControlZelmo->isEnabled());
}

TEST_F(ImportTest, DuringARunOnlyTheStopWorksAndEscapeCutsTheWaitingCall) {
  // Every save waits long for its answer; the stop must not wait for it.
  StartServer({"--fault", "Addressbook.saveContact:1:slow:3000"});
  ReadyToImport(0, "Kontakte");
  TMain& w = *window_;
  const std::size_t entries = w.Logic().ItemList().size();
  WhileTheFirstEntryIsSent([&] {
    EXPECT_TRUE(w.Logic().Importing());
    for (QWidget* control :
         std::initializer_list<QWidget*>{w.TabControlZelmo, w.ListBoxPersonal, w.ListBoxShared,
                                         w.ButtonNewFolder, w.CheckBoxDeletedFolder, w.SrcStores,
                                         w.SrcFolders, w.SrcFoldersScan, w.SrcFoldersRead}) {
      EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_FALSE(w.ToolButtonZelmoConnect->isEnabled());
    EXPECT_FALSE(w.ToolButtonZelmoDisconnect->isEnabled());
    EXPECT_TRUE(w.srcStopButton->isVisible());
    EXPECT_FALSE(w.srcImportButton->isVisible());
    // Clicks on what the run relies on change nothing.
    ClickLine(w.ListBoxShared, 0);
    QTest::mouseClick(w.SrcFoldersScan, Qt::LeftButton);
    w.ToolButtonZelmoDisconnect->trigger();
    EXPECT_TRUE(w.ListBoxShared->selectedItems().isEmpty());
    EXPECT_EQ(w.Logic().ItemList().size(), entries);
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  const auto statuses = Import();

  EXPECT_THAT(statuses.back(), HasSubstr("abgebrochen"));
  EXPECT_THAT(server_->DumpRecords("Addressbook"), IsEmpty()) << "the waiting save was cut";
  EXPECT_THAT(TakeShown(), ElementsAre("save|Log-Datei sichern als|ravlen.log"));
  // Everything is back as before the run.
  EXPECT_FALSE(w.Logic().Importing());
  EXPECT_TRUE(w.TabControlZelmo->isEnabled());
  EXPECT_TRUE(w.ListBoxPersonal->isEnabled());
  EXPECT_TRUE(w.SrcFoldersRead->isEnabled());
  EXPECT_TRUE(w.ToolButtonZelmoDisconnect->isEnabled());
  EXPECT_FALSE(w.ToolButtonZelmoConnect->isEnabled());
  EXPECT_TRUE(w.srcImportButton->isVisible() && w.srcImportButton->isEnabled());
  EXPECT_FALSE(w.srcStopButton->isVisible());
  EXPECT_EQ(w.ListBoxPersonal->selectedItems().size(), 1);

  // The server client works again after the stop.
  QTest::mouseClick(w.ButtonNewFolder, Qt::LeftButton);
  EXPECT_THAT(Lines(w.ListBoxPersonal), Contains("Outlook Import"));
}

TEST_F(ImportTest, ClosingDuringARunStopsItThenAsksAboutTheConnection) {
  StartServer({"--fault", "Addressbook.saveContact:1:slow:3000"});
  ReadyToImport(0, "Kontakte");
  dialogs_.ScriptAnswer(DialogAnswer::Yes);  // stop the import
  dialogs_.ScriptAnswer(DialogAnswer::Yes);  // end the connection
  WhileTheFirstEntryIsSent([&] { EXPECT_FALSE(window_->close()); });
  Import();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }, 10000));
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_THAT(shown[0], StartsWith("question|Ravlen beenden...|Ein Import läuft noch."));
  EXPECT_EQ(shown[1], "save|Log-Datei sichern als|ravlen.log");
  EXPECT_EQ(
      shown[2],
      "question|Ravlen beenden...|Wollen Sie die bestehende Verbindung zu Zelmo 2.0 beenden?");
  EXPECT_EQ(Status(), "Zelmo 2.0 abgemeldet...");
  EXPECT_THAT(server_->DumpRecords("Addressbook"), IsEmpty());
}

}  // namespace
}  // namespace ravlen::gui_test
