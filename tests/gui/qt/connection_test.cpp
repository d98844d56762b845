// The Qt window over the logic: the form, anchoring, the connection dialog's fields, the error
// box of the failure path and the close question through the window's close event. The logic's
// own cases are in tests/core.

#include <QTest>

#include "window_fixture.h"

namespace ravlen::gui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

class ConnectionTest : public WindowTest {};

TEST_F(ConnectionTest, StartsNotConnectedWithTheFormsValues) {
  TMain& w = *window_;
  EXPECT_EQ(w.windowTitle().toStdString(), "Ravlen - Zelmo 2.0 import tool");
  EXPECT_EQ(Status(), "Zelmo 2.0: NICHT VERBUNDEN!");
  EXPECT_TRUE(w.ToolButtonZelmoConnect->isEnabled());
  EXPECT_FALSE(w.ToolButtonZelmoDisconnect->isEnabled());
  EXPECT_FALSE(w.ButtonNewFolder->isEnabled());
  EXPECT_FALSE(w.GroupBoxSources->isEnabled());
  EXPECT_FALSE(w.SrcStores->isEnabled());
  EXPECT_FALSE(w.SrcFoldersRead->isEnabled());
  EXPECT_FALSE(w.srcImportButton->isEnabled());
  EXPECT_EQ(w.srcDataLabel->text().toStdString(), "Keine Daten geladen");
  EXPECT_EQ(w.TabControlZelmo->count(), 3);
  EXPECT_EQ(w.TabControlZelmo->tabText(2).toStdString(), "Aufgaben");
  EXPECT_THAT(Items(w.NewFolderType), ElementsAre("Eigener", "Gemeinsamer"));
  EXPECT_EQ(w.NewFolder->text().toStdString(), "Outlook Import");
  for (QAction* button : {w.ToolButtonZelmoConnect, w.ToolButtonZelmoDisconnect}) {
    EXPECT_FALSE(button->icon().pixmap(48, 48).isNull()) << button->objectName().toStdString();
  }
  EXPECT_FALSE(w.windowIcon().pixmap(48, 48).isNull());
  EXPECT_GE(w.minimumWidth(), 600);
  EXPECT_GE(w.minimumHeight(), 470);

  TConnect& c = *connect_;
  EXPECT_EQ(c.windowTitle().toStdString(), "Verbinde mit Zelmo 2.0...");
  EXPECT_THAT(Items(c.ssl), ElementsAre("http://", "https://"));
  EXPECT_EQ(c.ssl->currentIndex(), 1);
  EXPECT_EQ(c.uri->text().toStdString(), "index.php");
  EXPECT_EQ(c.Password->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(c.Connect->isDefault());
  EXPECT_EQ(c.Connect->text().toStdString(), "&Verbinden");
  EXPECT_EQ(c.Connect1->text().toStdString(), "Ab&brechen");
}

TEST_F(ConnectionTest, ResizingKeepsEachControlAnchored) {
  TMain& w = *window_;
  const QRect tab = w.TabControlZelmoPanel->geometry(), personal = w.ListBoxPersonal->geometry(),
              shared = w.ListBoxShared->geometry(), options = w.GroupBoxFolderOptions->geometry(),
              sources = w.GroupBoxSources->geometry();
  w.resize(w.width() + 100, w.height() + 80);
  QApplication::processEvents();
  EXPECT_EQ(w.TabControlZelmoPanel->geometry(), tab.adjusted(0, 0, 100, 80));
  EXPECT_EQ(w.ListBoxPersonal->geometry(), personal.adjusted(0, 0, 100, 80));
  EXPECT_EQ(w.ListBoxShared->geometry(), shared.adjusted(0, 80, 100, 80));
  EXPECT_EQ(w.GroupBoxFolderOptions->geometry(), options.translated(100, 0));
  EXPECT_EQ(w.GroupBoxSources->geometry(), sources.translated(100, 80));
}

TEST_F(ConnectionTest, ConnectsWithTheDialogsValuesAndLogsOut) {
  Connect();
  TMain& w = *window_;
  EXPECT_THAT(Status(), StartsWith("Der Server antwortet: "));
  EXPECT_FALSE(w.ToolButtonZelmoConnect->isEnabled());
  EXPECT_TRUE(w.ToolButtonZelmoDisconnect->isEnabled());
  EXPECT_TRUE(w.ButtonNewFolder->isEnabled());
  EXPECT_THAT(Lines(w.ListBoxPersonal), ElementsAre("Persönliches Adressbuch"));
  EXPECT_THAT(Lines(w.ListBoxShared),
              ElementsAre("Gemeinsame Kontakte", "Firmenverzeichnis (nur lesen)"));
  ClickLine(w.ListBoxPersonal, 0);
  ASSERT_TRUE(w.GroupBoxSources->isEnabled());

  w.ToolButtonZelmoDisconnect->trigger();
  EXPECT_EQ(Status(), "Zelmo 2.0 abgemeldet...");
  EXPECT_TRUE(w.ToolButtonZelmoConnect->isEnabled());
  EXPECT_FALSE(w.ToolButtonZelmoDisconnect->isEnabled());
  EXPECT_FALSE(w.ButtonNewFolder->isEnabled());
  EXPECT_FALSE(w.GroupBoxSources->isEnabled());
  EXPECT_EQ(w.ListBoxPersonal->count() + w.ListBoxShared->count(), 0);
  EXPECT_TRUE(TakeShown().empty());

  // A second attempt shows the dialog with what was typed the first time.
  EXPECT_EQ(connect_->User->text().toStdString(), "demo");
  Connect();
  EXPECT_TRUE(w.ToolButtonZelmoDisconnect->isEnabled());
}

// The dialog's cancel button connects nothing; after a refused login the status bar and the box
// say so, and the dialog keeps what was typed for the next attempt.
TEST_F(ConnectionTest, TheDialogCancelsOrSaysWhyTheLoginFailed) {
  Connect("demo", "demo", /*cancel=*/true);
  EXPECT_EQ(window_->Logic().Rpc(), nullptr);
  EXPECT_TRUE(TakeShown().empty());

  Connect("demo", "falsch");
  EXPECT_EQ(Status(), "Die Verbindung zu Zelmo 2.0 konnte nicht hergestellt werden!");
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(
      shown[0].starts_with("information|Verbindung zu Zelmo 2.0|Zelmo 2.0 hat die "
                           "Anmeldung abgelehnt."))
      << shown[0];
  EXPECT_FALSE(window_->ToolButtonZelmoDisconnect->isEnabled());
  EXPECT_EQ(connect_->Password->text().toStdString(), "falsch");
}

TEST_F(ConnectionTest, ReleaseThatIsNoNumberEndsTheHandlerInAnErrorBox) {
  StartServer({"--release", "Beta-7"});
  Connect();
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_THAT(shown[0], StartsWith("error||"));
  EXPECT_THAT(Status(), StartsWith("Der Server antwortet: "));
  EXPECT_FALSE(window_->ToolButtonZelmoDisconnect->isEnabled());
  // The program goes on: the next attempt works as before.
  StartServer();
  Connect();
  EXPECT_TRUE(window_->ToolButtonZelmoDisconnect->isEnabled());
}

TEST_F(ConnectionTest, ClosingWhileConnectedAsksAndNoKeepsTheWindow) {
  Connect();
  dialogs_.ScriptAnswer(DialogAnswer::No);
  EXPECT_FALSE(window_->close());
  EXPECT_THAT(TakeShown(), ElementsAre("question|Ravlen beenden...|Wollen Sie die bestehende "
                                       "Verbindung zu Zelmo 2.0 beenden?"));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->ToolButtonZelmoDisconnect->isEnabled());
}

TEST_F(ConnectionTest, ClosingWhileConnectedAndYesLogsOutAndCloses) {
  Connect();
  dialogs_.ScriptAnswer(DialogAnswer::Yes);
  EXPECT_TRUE(window_->close());
  EXPECT_EQ(Status(), "Zelmo 2.0 abgemeldet...");
  const auto log = server_->WaitForLogLines(5);
  EXPECT_NE(std::find_if(
                log.begin(), log.end(),
                [](const std::string& line) { return line.find("logout") != std::string::npos; }),
            log.end());
}

// What other runs and programs put into the temporary folder stays when the window goes; the
// window removes only the pictures of its own reads (see the core's window tests).
TEST_F(ConnectionTest, ExitLeavesWhatOthersPutIntoTheTemporaryFolder) {
  const auto tmp = dir_ / "tmp";
  for (const char* name : {"RavlenOld.jpg", "Ravlen00AB.jpg", "Ravlen.txt", "other.jpg"}) {
    test::WriteFile(tmp / name, "x");
  }
  window_.reset();
  for (const char* name : {"RavlenOld.jpg", "Ravlen00AB.jpg", "Ravlen.txt", "other.jpg"}) {
    EXPECT_TRUE(std::filesystem::exists(tmp / name)) << name;
  }
}

}  // namespace
}  // namespace ravlen::gui_test
