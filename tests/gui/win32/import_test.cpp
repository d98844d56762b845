// The import run from the Win32 window: on a worker thread while the window handles its
// messages, the controls locked meanwhile, Escape and WM_CLOSE stopping it.

#include <windows.h>

#include <commctrl.h>

#include "tests/gui/win32/window_fixture.h"

namespace ravlen::win32_test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Ne;
using ::testing::StartsWith;

// One row per tab: the tab index handed to SelectTab through ReadyToImport, the source folder to
// pick, the save method the server must receive, how many calls of it are expected, and the status
// text expected after the run.
struct TabImportCase {
  int tab;
  const char* folder;
  const char* save;
  std::size_t saves;
  const char* summary;
};

class TabImportTest : public WindowTest, public ::testing::WithParamInterface<TabImportCase> {};

// The checks right after Click assume the run has ended when Click returns. saveThreads holding
// only ids other than this thread's, which also runs the window, shows each save was made off the
// window thread.
TEST_P(TabImportTest, EveryEntryIsSentFromAWorker) {
  const TabImportCase& c = GetParam();
  ReadyToImport(c.tab, c.folder);
  // Counted before the run so the progress bar can be checked against it afterwards.
  const std::size_t entries = window_->Logic().ItemList().size();
  Click(C::srcImportButton);

  EXPECT_EQ(Status(), c.summary);
  EXPECT_THAT(TakeShown(), IsEmpty()) << "no failure, so no box and no save dialog";
  EXPECT_EQ(server_->CallsOf(c.save).size(), c.saves);
  EXPECT_THAT(server_->saveThreads, Each(Ne(GetCurrentThreadId())));
  HWND bar = Control(C::ImportProgressBar);
  // PBM_GETRANGE with FALSE yields the upper limit, so position and limit both equal to the entry
  // count mean a full bar.
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), static_cast<LRESULT>(entries));
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), static_cast<LRESULT>(entries));
  // The same data can be sent again: the item list and the button stay.
  EXPECT_TRUE(Enabled(C::srcImportButton));
  EXPECT_TRUE(Visible(C::srcImportButton));
  EXPECT_FALSE(Visible(C::srcStopButton));
}

INSTANTIATE_TEST_SUITE_P(Tabs, TabImportTest,
                         ::testing::Values(TabImportCase{0, "Kontakte", zelmo_method::kSaveContact,
                                                         2, "2 Einträge nach Zelmo 2.0 importiert"},
                                           TabImportCase{1, "Kalender", zelmo_method::kSaveEvent, 1,
                                                         "1 Eintrag nach Zelmo 2.0 importiert"},
                                           TabImportCase{2, "Aufgaben", zelmo_method::kSaveTask, 1,
                                                         "1 Eintrag nach Zelmo 2.0 importiert"}),
                         [](const ::testing::TestParamInfo<TabImportCase>& info) {
                           // Each instance is named after its folder, for example
                           // "Tabs/TabImportTest.EveryEntryIsSentFromAWorker/Kalender".
                           return std::string(info.param.folder);
                         });

class ImportTest : public WindowTest {
 protected:
  // Every save waits until the stop cuts it.
  void SlowSaves() {
    // FolderServer's default beforeCall then waits, for at most ten seconds, until cancelled is
    // set. prepareServer_ is applied to each server made by newServer, so this must be called
    // before ReadyToImport connects.
    prepareServer_ = [](FolderServer& server) { server.slowSaves = true; };
  }
  // Runs `during` once the run has begun sending its first entry.
  void WhileTheFirstEntryIsSent(std::function<void()> during) {
    // The step is polled by the fixture's timer until the status starts with "Importiere: ". It
    // then runs `during` once and returns true, which stops the timer. `during` is copied into the
    // step because the caller's argument is gone by the time the timer fires.
    During([this, during] {
      if (!Status().starts_with("Importiere: ")) {
        return false;
      }
      during();
      return true;
    });
  }
};

// What the worker throws, even something that is no std::exception, ends in the error box and
// the window is usable again: the program does not end.
TEST_F(ImportTest, WhatTheWorkerThrowsEndsInTheErrorBox) {
  // Replacing beforeCall drops the default one, so nothing here records threads or waits. Throwing
  // an int shows that errors not derived from std::exception are caught too.
  prepareServer_ = [](FolderServer& server) {
    server.beforeCall = [](const std::string& method) {
      if (method == zelmo_method::kSaveContact) {
        throw 42;
      }
    };
  };
  ReadyToImport(0, "Kontakte");
  Click(C::srcImportButton);
  // The format is kind|caption|text, so the empty middle part is an empty caption.
  EXPECT_THAT(TakeShown(), ElementsAre("error||Unbekannter Fehler"));
  EXPECT_FALSE(window_->Logic().Importing());
  EXPECT_TRUE(Visible(C::srcImportButton));
  EXPECT_FALSE(Visible(C::srcStopButton));
  EXPECT_TRUE(Enabled(C::TabControlZelmo));
}

TEST_F(ImportTest, DuringARunOnlyTheStopWorksAndEscapeCutsTheWaitingCall) {
  SlowSaves();
  ReadyToImport(0, "Kontakte");
  const std::size_t entries = window_->Logic().ItemList().size();
  bool during = false;
  WhileTheFirstEntryIsSent([&] {
    during = true;
    EXPECT_TRUE(window_->Logic().Importing());
    for (C control : {C::TabControlZelmo, C::ListBoxPersonal, C::ListBoxShared, C::ButtonNewFolder,
                      C::CheckBoxDeletedFolder, C::SrcStores, C::SrcFolders, C::SrcFoldersScan,
                      C::SrcFoldersRead, C::ToolButtonZelmoConnect, C::ToolButtonZelmoDisconnect}) {
      EXPECT_FALSE(Enabled(control)) << static_cast<int>(control);
    }
    EXPECT_TRUE(Visible(C::srcStopButton));
    EXPECT_TRUE(Enabled(C::srcStopButton));
    EXPECT_FALSE(Visible(C::srcImportButton));
    // What the run relies on does not change.
    ClickLine(C::ListBoxShared, 0);
    Click(C::SrcFoldersScan);
    Click(C::ToolButtonZelmoDisconnect);
    EXPECT_EQ(window_->Logic().SelectedRow(C::ListBoxShared), -1);
    EXPECT_EQ(window_->Logic().ItemList().size(), entries);
    // Posted rather than sent, so it reaches the window as a queued key message, as a real key
    // press would.
    PostMessageW(Window(), WM_KEYDOWN, VK_ESCAPE, 1);
  });
  Click(C::srcImportButton);
  // Without this, the checks below could pass without the step ever having run.
  ASSERT_TRUE(during);

  EXPECT_THAT(Status(), HasSubstr("abgebrochen"));
  // The first save was the one held in its wait. The stop woke it, and no further entry was sent.
  EXPECT_THAT(server_->CallsOf(zelmo_method::kSaveContact).size(), 1u)
      << "the run ended after the entry under way";
  EXPECT_THAT(TakeShown(), ElementsAre("save|Log-Datei sichern als|ravlen.log"));
  // Everything is back as before the run.
  EXPECT_FALSE(window_->Logic().Importing());
  EXPECT_TRUE(Enabled(C::TabControlZelmo));
  EXPECT_TRUE(Enabled(C::ListBoxPersonal));
  EXPECT_TRUE(Enabled(C::SrcFoldersRead));
  EXPECT_TRUE(Enabled(C::ToolButtonZelmoDisconnect));
  EXPECT_FALSE(Enabled(C::ToolButtonZelmoConnect));
  EXPECT_TRUE(Visible(C::srcImportButton) && Enabled(C::srcImportButton));
  EXPECT_FALSE(Visible(C::srcStopButton));
  // Row 0 is ReadyToImport's default target row.
  EXPECT_EQ(Selected(C::ListBoxPersonal), 0);

  // The server client works again after the stop.
  Click(C::ButtonNewFolder);
  // Tab 0 is the contacts tab, hence an address-book container.
  EXPECT_THAT(server_->CallsOf(zelmo_method::kAddContainer),
              ElementsAre(StartsWith("Addressbook|")));
  EXPECT_THAT(TakeShown(), IsEmpty());
}

TEST_F(ImportTest, TheStopButtonStopsARunToo) {
  SlowSaves();
  ReadyToImport(0, "Kontakte");
  WhileTheFirstEntryIsSent([&] { Click(C::srcStopButton); });
  Click(C::srcImportButton);
  EXPECT_THAT(Status(), HasSubstr("abgebrochen"));
  EXPECT_EQ(server_->CallsOf(zelmo_method::kSaveContact).size(), 1u);
}

TEST_F(ImportTest, ClosingDuringARunStopsItThenAsksAboutTheConnection) {
  SlowSaves();
  ReadyToImport(0, "Kontakte");
  std::vector<std::string> methods;
  // Installed after ReadyToImport, so only calls from the run onwards are recorded. The fixture's
  // beforeCall is kept as `slow` and still called, so saves keep waiting.
  server_->beforeCall = [&, slow = server_->beforeCall](const std::string& method) {
    methods.push_back(method);
    slow(method);
  };
  // The answers are used in order: first the question about the running import, then the one about
  // the connection.
  dialogs_.ScriptAnswer(DialogAnswer::Yes);  // stop the import
  dialogs_.ScriptAnswer(DialogAnswer::Yes);  // end the connection
  HWND window = Window();
  WhileTheFirstEntryIsSent([&] {
    // SendMessageW returns only after WM_CLOSE has been handled.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window)) << "the run needs the window until it ends";
  });
  Click(C::srcImportButton);
  // The window goes away only after the run has ended, so it is pumped for up to ten seconds.
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_THAT(shown[0], StartsWith("question|Ravlen beenden...|Ein Import läuft noch."));
  EXPECT_EQ(shown[1], "save|Log-Datei sichern als|ravlen.log");
  EXPECT_EQ(
      shown[2],
      "question|Ravlen beenden...|Wollen Sie die bestehende Verbindung zu Zelmo 2.0 beenden?");
  ASSERT_FALSE(methods.empty());
  // The connection question was answered Yes, so the last call to the server is the logout.
  EXPECT_EQ(methods.back(), zelmo_method::kLogout);
}

}  // namespace
}  // namespace ravlen::win32_test
