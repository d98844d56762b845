// Connecting and disconnecting from the Win32 window: the dialog's fields reach the server
// client, the folder lists and the enable rules follow, the failure path's error box, and the
// close question on WM_CLOSE. The logic's own cases are in tests/core.

#include <windows.h>

#include <commctrl.h>

#include "gui/win32/form.h"
#include "tests/gui/win32/window_fixture.h"

namespace ravlen::win32_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ConnectionTest : public WindowTest {};

TEST_F(ConnectionTest, ConnectsWithTheDialogsValuesListsTheFoldersAndLogsOut) {
  Connect("erika", "ge\"heim");
  EXPECT_THAT(addresses_, ElementsAre("http://zelmo.test/index.php"));
  EXPECT_THAT(server_->CallsOf(zelmo_method::kLogin), ElementsAre("erika|ge\"heim"));
  EXPECT_EQ(Status(), "Der Server antwortet: Willkommen");
  EXPECT_FALSE(Enabled(C::ToolButtonZelmoConnect));
  EXPECT_TRUE(Enabled(C::ToolButtonZelmoDisconnect));
  EXPECT_TRUE(Enabled(C::ButtonNewFolder));
  EXPECT_THAT(Lines(C::ListBoxPersonal), ElementsAre("Persönliches Adressbuch"));
  EXPECT_THAT(Lines(C::ListBoxShared), ElementsAre("Gemeinsame Kontakte", "Firmenverzeichnis"));
  EXPECT_FALSE(Enabled(C::SrcFoldersScan));

  ClickLine(C::ListBoxShared, 1);
  EXPECT_TRUE(Enabled(C::GroupBoxSources));
  EXPECT_TRUE(Enabled(C::SrcFoldersScan));
  EXPECT_FALSE(Enabled(C::SrcStores)) << "its own flag stays off until a scan";
  // Choosing in one list clears the other.
  ClickLine(C::ListBoxPersonal, 0);
  EXPECT_EQ(Selected(C::ListBoxShared), -1);
  EXPECT_EQ(Selected(C::ListBoxPersonal), 0);

  Click(C::ToolButtonZelmoDisconnect);
  EXPECT_EQ(Status(), "Zelmo 2.0 abgemeldet...");
  EXPECT_TRUE(Enabled(C::ToolButtonZelmoConnect));
  EXPECT_FALSE(Enabled(C::ToolButtonZelmoDisconnect));
  EXPECT_FALSE(Enabled(C::ButtonNewFolder));
  EXPECT_FALSE(Enabled(C::GroupBoxSources));
  EXPECT_FALSE(Enabled(C::SrcFoldersScan));
  EXPECT_THAT(Lines(C::ListBoxPersonal), IsEmpty());
  EXPECT_THAT(Lines(C::ListBoxShared), IsEmpty());
  EXPECT_THAT(TakeShown(), IsEmpty());

  // The next attempt shows what was typed the first time, and Alt+V presses "&Verbinden".
  std::string user;
  During([&] {
    if (connect_->Handle() == nullptr) {
      return false;
    }
    user = WindowText(connect_->Control(kIdUser));
    PostMessageW(connect_->Control(kIdDomain), WM_SYSCHAR, L'v', 1 << 29);
    return true;
  });
  Click(C::ToolButtonZelmoConnect);
  EXPECT_EQ(user, "erika");
  EXPECT_EQ(addresses_.size(), 2u);
  EXPECT_TRUE(Enabled(C::ToolButtonZelmoDisconnect));
}

// The dialog's cancel button connects nothing; after a refused login the status bar and the box
// say so, and the dialog keeps what was typed for the next attempt.
TEST_F(ConnectionTest, TheDialogCancelsOrSaysWhyTheLoginFailed) {
  Connect("demo", "demo", /*cancel=*/true);
  EXPECT_TRUE(addresses_.empty());
  EXPECT_EQ(window_->Logic().Rpc(), nullptr);
  EXPECT_THAT(TakeShown(), IsEmpty());

  prepareServer_ = [](FolderServer& server) {
    server.Script(zelmo_method::kLogin,
                  {test::ScriptedServer::Failure(ErrorKind::Refused, "falsches Passwort")});
  };
  Connect("demo", "falsch");
  EXPECT_EQ(Status(), "Die Verbindung zu Zelmo 2.0 konnte nicht hergestellt werden!");
  EXPECT_THAT(TakeShown(), ElementsAre("information|Verbindung zu Zelmo 2.0|Zelmo 2.0 hat die "
                                       "Anmeldung abgelehnt. Bitte prüfen Sie Benutzername und "
                                       "Kennwort.\n\nDetails: falsches Passwort"));
  EXPECT_FALSE(Enabled(C::ToolButtonZelmoDisconnect));
  EXPECT_EQ(connect_->Fields().password, "falsch");
}

TEST_F(ConnectionTest, AnOldServerIsRefusedWithABox) {
  prepareServer_ = [](FolderServer& server) { server.release = "2011.10.2"; };
  Connect();
  EXPECT_THAT(
      TakeShown(),
      ElementsAre("message||Ravlen ist mit dieser Version von Zelmo 2.0 nicht kompatibel!"));
  EXPECT_EQ(Status(), "Die Verbindung zu Zelmo 2.0 konnte nicht hergestellt werden!");
  EXPECT_FALSE(Enabled(C::ToolButtonZelmoDisconnect));
}

TEST_F(ConnectionTest, ReleaseThatIsNoNumberEndsTheHandlerInAnErrorBox) {
  prepareServer_ = [](FolderServer& server) { server.release = "Beta-7"; };
  Connect();
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_THAT(shown[0], StartsWith("error||"));
  EXPECT_THAT(Status(), StartsWith("Der Server antwortet: "));
  EXPECT_FALSE(Enabled(C::ToolButtonZelmoDisconnect));
  // The program goes on: the next attempt works.
  prepareServer_ = nullptr;
  Connect();
  EXPECT_TRUE(Enabled(C::ToolButtonZelmoDisconnect));
}

TEST_F(ConnectionTest, TheFolderOptionsReachTheServer) {
  Connect();
  SelectTab(2);
  EXPECT_THAT(Lines(C::ListBoxPersonal), ElementsAre("Meine Aufgaben"));
  EXPECT_THAT(server_->CallsOf(zelmo_method::kGetContainer).back(), StartsWith("Tasks|shared|"));

  // Typing sends EN_CHANGE, as SetWindowText does.
  SetWindowTextW(Control(C::NewFolder), L"Übernommen");
  Pick(C::NewFolderType, "Gemeinsamer");
  Click(C::ButtonNewFolder);
  EXPECT_THAT(server_->CallsOf(zelmo_method::kAddContainer),
              ElementsAre("Tasks|Übernommen|shared"));

  const std::size_t listed = server_->CallsOf(zelmo_method::kGetContainer).size();
  Click(C::CheckBoxDeletedFolder);
  EXPECT_EQ(SendMessageW(Control(C::CheckBoxDeletedFolder), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(server_->CallsOf(zelmo_method::kGetContainer).size(), listed + 2);

  // A double click on a chosen line describes its folder; without one nothing shows.
  DoubleClickLine(C::ListBoxShared);
  EXPECT_THAT(TakeShown(), IsEmpty());
  ClickLine(C::ListBoxShared, 0);
  DoubleClickLine(C::ListBoxShared);
  EXPECT_THAT(TakeShown(), ElementsAre("message||Projektaufgaben\n\nid: shared1\nRechte: add"));
}

TEST_F(ConnectionTest, ClosingWhileNotConnectedAsksNothing) {
  HWND window = Window();
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(window_->Handle(), nullptr);
  EXPECT_THAT(TakeShown(), IsEmpty());
}

TEST_F(ConnectionTest, ClosingWhileConnectedAsksAndNoKeepsTheWindow) {
  Connect();
  dialogs_.ScriptAnswer(DialogAnswer::No);
  SendMessageW(Window(), WM_CLOSE, 0, 0);
  EXPECT_THAT(TakeShown(), ElementsAre("question|Ravlen beenden...|Wollen Sie die bestehende "
                                       "Verbindung zu Zelmo 2.0 beenden?"));
  ASSERT_TRUE(IsWindow(Window()));
  EXPECT_TRUE(Enabled(C::ToolButtonZelmoDisconnect));
  EXPECT_THAT(server_->CallsOf(zelmo_method::kLogout), IsEmpty());
}

TEST_F(ConnectionTest, ClosingWhileConnectedAndYesLogsOutAndCloses) {
  std::vector<std::string> methods;  // the client goes with the window
  prepareServer_ = [&](FolderServer& server) {
    server.beforeCall = [&](const std::string& method) { methods.push_back(method); };
  };
  Connect();
  HWND window = Window();
  dialogs_.ScriptAnswer(DialogAnswer::Yes);
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  ASSERT_FALSE(methods.empty());
  EXPECT_EQ(methods.back(), zelmo_method::kLogout);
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
}  // namespace ravlen::win32_test
