// The window's start, the connection dialog, login, version check, logout, the close question
// and the clean-up when the window goes away.

#include <algorithm>

#include "base/errors.h"
#include "tests/core/main_window_fixture.h"
#include "tests/core/scripted_server.h"
#include "zelmo/transport_cause.h"

namespace ravlen::window_test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Adds nothing to MainWindowTest. It only groups these tests under their own name.
class ConnectionTest : public MainWindowTest {};

TEST_F(ConnectionTest, StartsNotConnectedWithTheFormsValues) {
  EXPECT_EQ(Status(), "Zelmo 2.0: NICHT VERBUNDEN!");
  EXPECT_FALSE(logic_->Connected());
  EXPECT_FALSE(logic_->OutlookSessionOpen());
  EXPECT_TRUE(view_.Enabled(C::ToolButtonZelmoConnect));
  // Every control that needs a connection or loaded data starts disabled. The cast puts the
  // control's number into the failure text.
  for (C control : {C::ToolButtonZelmoDisconnect, C::ButtonNewFolder, C::GroupBoxSources,
                    C::SrcStores, C::SrcFolders, C::SrcFoldersRead, C::srcImportButton}) {
    EXPECT_FALSE(view_.Enabled(control)) << static_cast<int>(control);
  }
  EXPECT_EQ(view_.Text(C::srcDataLabel), "Keine Daten geladen");
  EXPECT_THAT(view_.Items(C::TabControlZelmo), ElementsAre("Adressbuch", "Kalender", "Aufgaben"));
  EXPECT_EQ(view_.Selection(C::TabControlZelmo), 0);
  EXPECT_THAT(view_.Items(C::NewFolderType), ElementsAre("Eigener", "Gemeinsamer"));
  EXPECT_EQ(view_.Selection(C::NewFolderType), 0);
  EXPECT_EQ(view_.Text(C::NewFolder), "Outlook Import");
  EXPECT_FALSE(view_.Visible(C::srcStopButton));
  EXPECT_TRUE(TakeShown().empty());
}

TEST_F(ConnectionTest, ConnectsWithTheDialogsValuesAndLogsOut) {
  Connect();
  EXPECT_THAT(Status(), StartsWith("Der Server antwortet: "));
  EXPECT_FALSE(view_.Enabled(C::ToolButtonZelmoConnect));
  EXPECT_TRUE(view_.Enabled(C::ToolButtonZelmoDisconnect));
  EXPECT_TRUE(view_.Enabled(C::ButtonNewFolder));
  EXPECT_THAT(Lines(C::ListBoxPersonal), ElementsAre("Persönliches Adressbuch"));
  EXPECT_THAT(Lines(C::ListBoxShared),
              ElementsAre("Gemeinsame Kontakte", "Firmenverzeichnis (nur lesen)"));
  // Picking a folder line is what enables the sources group. The disconnect below must empty both
  // lists and reset the selection to -1, so a later connection starts without a stale choice.
  ClickLine(C::ListBoxPersonal, 0);
  ASSERT_TRUE(view_.Enabled(C::GroupBoxSources));

  logic_->ToolButtonZelmoDisconnectClick();
  EXPECT_EQ(Status(), "Zelmo 2.0 abgemeldet...");
  EXPECT_TRUE(view_.Enabled(C::ToolButtonZelmoConnect));
  EXPECT_FALSE(view_.Enabled(C::ToolButtonZelmoDisconnect));
  EXPECT_FALSE(view_.Enabled(C::ButtonNewFolder));
  EXPECT_FALSE(view_.Enabled(C::GroupBoxSources));
  EXPECT_EQ(Lines(C::ListBoxPersonal).size() + Lines(C::ListBoxShared).size(), 0u);
  EXPECT_EQ(logic_->SelectedRow(C::ListBoxPersonal), -1);
  EXPECT_TRUE(TakeShown().empty());

  // A second connection after logging out works like the first.
  Connect();
  EXPECT_TRUE(logic_->Connected());
}

TEST_F(ConnectionTest, CancelledDialogChangesNothing) {
  Connect("demo", "demo", /*cancel=*/true);
  // A cancelled dialog creates no client at all. Compare the failed login below, where the new
  // client is kept.
  EXPECT_EQ(logic_->Rpc(), nullptr);
  EXPECT_EQ(Status(), "Zelmo 2.0: NICHT VERBUNDEN!");
  EXPECT_TRUE(view_.Enabled(C::ToolButtonZelmoConnect));
}

// A failed connection keeps the form's status text and says why in a box: a refused login, or
// no answer at the address (no server there).
TEST_F(ConnectionTest, FailedLoginStaysNotConnectedAndSaysWhy) {
  const struct {
    const char* what;
    const char* password;
    bool serverGone;
    // boxStart is the expected start of the box, written as kind|title|text.
    const char* boxStart;
  } cases[] = {
      {"refused", "falsch", false,
       "information|Verbindung zu Zelmo 2.0|Zelmo 2.0 hat die Anmeldung abgelehnt. Bitte prüfen "
       "Sie Benutzername und Kennwort.\n\nDetails: "},
      {"no server", "demo", true,
       "information|Verbindung zu Zelmo 2.0|Unter dieser Adresse ist kein Server erreichbar. "
       "Bitte prüfen Sie Adresse und Port und ob der Server läuft.\n\nDetails: ERROR: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.serverGone) {
      // The port is closed again: nothing answers there.
      const std::string address = "127.0.0.1:" + std::to_string(server_->port());
      server_.reset();
      // The dialog fields are set by hand instead of through Connect, so the login goes to the
      // closed port.
      view_.connectFields = ConnectFields{"http://", address, "index.php", "demo", c.password};
      logic_->ToolButtonZelmoConnectClick();
    } else {
      Connect("demo", c.password);
    }
    EXPECT_EQ(Status(), "Die Verbindung zu Zelmo 2.0 konnte nicht hergestellt werden!");
    // Unlike a cancel, a refused or unanswered login keeps its client, which is not logged in.
    EXPECT_NE(logic_->Rpc(), nullptr) << "the new, not logged-in client stays";
    EXPECT_TRUE(view_.Enabled(C::ToolButtonZelmoConnect));
    EXPECT_FALSE(view_.Enabled(C::ToolButtonZelmoDisconnect));
    EXPECT_TRUE(Lines(C::ListBoxPersonal).empty());
    EXPECT_THAT(TakeShown(), ElementsAre(StartsWith(c.boxStart)));
  }
}

// A login without an answer says why in the box, by the cause the client found, and keeps the
// client's own text below as the details.
TEST_F(ConnectionTest, NoAnswerSaysItsCauseInGerman) {
  // Maps each transport cause to the German first sentence of the box. None, meaning an answer
  // without a known cause, says that no Zelmo 2.0 answers at the address.
  const struct {
    TransportCause cause;
    const char* says;
  } cases[] = {
      {TransportCause::NoServer, "Unter dieser Adresse ist kein Server erreichbar."},
      {TransportCause::UntrustedCertificate,
       "Dem Zertifikat des Servers wird nicht vertraut. Stammt es von einer eigenen "
       "Zertifizierungsstelle, vertraut Ravlen ihm, wenn die Umgebungsvariable RAVLEN_CA_FILE "
       "deren PEM-Datei nennt."},
      {TransportCause::NameMismatch,
       "Das Zertifikat des Servers ist auf einen anderen Namen ausgestellt."},
      {TransportCause::TlsHandshake, "Die sichere Verbindung zum Server kam nicht zustande."},
      {TransportCause::TimedOut, "Der Server hat nicht rechtzeitig geantwortet."},
      {TransportCause::None, "Unter dieser Adresse antwortet kein Zelmo 2.0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cause));
    // The factory is set before NewWindow, so each case's window talks to a scripted server. That
    // server's login fails with NoAnswer carrying the case's cause.
    newServer_ = [cause = c.cause](const std::string&) {
      auto server = std::make_unique<test::ScriptedServer>();
      server->Script(zelmo_method::kLogin,
                     {{{}, WithCause(Fail(ErrorKind::NoAnswer, "ERROR: im Netz"), cause)}});
      return server;
    };
    NewWindow();
    Connect();
    EXPECT_FALSE(logic_->Connected());
    EXPECT_EQ(Status(), "Die Verbindung zu Zelmo 2.0 konnte nicht hergestellt werden!");
    const std::vector<std::string> shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], StartsWith(std::string("information|Verbindung zu Zelmo 2.0|") + c.says));
    // The client's own error text follows the German sentence unchanged, after a blank line and
    // "Details: ".
    EXPECT_THAT(shown[0], ::testing::EndsWith("\n\nDetails: ERROR: im Netz"));
  }
}

struct ReleaseCase {
  const char* release;
  bool accepted;
};

class ReleaseYearTest : public ConnectionTest, public ::testing::WithParamInterface<ReleaseCase> {};

// "2011.11.4" is refused for its year and "2012.03.1" is accepted. The three-character "201" is
// refused as well.
TEST_P(ReleaseYearTest, OnlyServersFrom2012OnAreAccepted) {
  StartServer({"--release", GetParam().release});
  Connect();
  EXPECT_EQ(logic_->Connected(), GetParam().accepted);
  EXPECT_EQ(view_.Enabled(C::ToolButtonZelmoDisconnect), GetParam().accepted);
  if (GetParam().accepted) {
    EXPECT_TRUE(TakeShown().empty());
  } else {
    EXPECT_THAT(
        TakeShown(),
        ElementsAre("message||Ravlen ist mit dieser Version von Zelmo 2.0 nicht kompatibel!"));
    EXPECT_EQ(Status(), "Die Verbindung zu Zelmo 2.0 konnte nicht hergestellt werden!");
    EXPECT_TRUE(view_.Enabled(C::ToolButtonZelmoConnect));
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, ReleaseYearTest,
                         ::testing::Values(ReleaseCase{"2011.11.4", false},
                                           ReleaseCase{"2012.03.1", true},
                                           ReleaseCase{"2013.03.1", true},
                                           ReleaseCase{"201", false}));

// A release that is not a number does not get the compatibility box; the handler ends in a general
// error box. The status already shows the server's answer at that point. A fresh server with
// default arguments then connects normally.
TEST_F(ConnectionTest, ReleaseThatIsNoNumberEndsTheHandlerInAnErrorBox) {
  StartServer({"--release", "Beta-7"});
  Connect();
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_THAT(shown[0], StartsWith("error||"));
  EXPECT_THAT(Status(), StartsWith("Der Server antwortet: "));
  EXPECT_FALSE(logic_->Connected());
  // The program goes on: the next attempt works as before.
  StartServer();
  Connect();
  EXPECT_TRUE(logic_->Connected());
}

TEST_F(ConnectionTest, ClosingWhileNotConnectedAsksNothing) {
  // FormCloseQuery returns whether the window may close. Without a connection it asks nothing.
  EXPECT_TRUE(logic_->FormCloseQuery());
  EXPECT_TRUE(TakeShown().empty());
}

TEST_F(ConnectionTest, ClosingWhileConnectedAsksAndNoKeepsTheWindow) {
  Connect();
  view_.answers.push_back(DialogAnswer::No);
  // Answering No keeps both the window and the connection.
  EXPECT_FALSE(logic_->FormCloseQuery());
  EXPECT_THAT(TakeShown(), ElementsAre("question|Ravlen beenden...|Wollen Sie die bestehende "
                                       "Verbindung zu Zelmo 2.0 beenden?"));
  EXPECT_TRUE(logic_->Connected());
  EXPECT_TRUE(view_.Enabled(C::ToolButtonZelmoDisconnect));
}

TEST_F(ConnectionTest, ClosingWhileConnectedAndYesLogsOutAndCloses) {
  Connect();
  view_.answers.push_back(DialogAnswer::Yes);
  EXPECT_TRUE(logic_->FormCloseQuery());
  EXPECT_EQ(Status(), "Zelmo 2.0 abgemeldet...");
  // The server's log lines are collected, and some line must mention the logout.
  const auto log = server_->WaitForLogLines(5);
  EXPECT_NE(std::find_if(
                log.begin(), log.end(),
                [](const std::string& line) { return line.find("logout") != std::string::npos; }),
            log.end());
}

TEST_F(ConnectionTest, ClosingWithYesClosesEvenWhenTheLogoutFails) {
  Connect();
  server_.reset();  // the server is gone: the logout fails
  view_.answers.push_back(DialogAnswer::Yes);
  // The window closes even though the logout failed. Connected stays true because no logout
  // succeeded.
  EXPECT_TRUE(logic_->FormCloseQuery());
  EXPECT_EQ(Status(), "Abmeldung bei Zelmo 2.0 gescheitert...");
  EXPECT_TRUE(logic_->Connected());
}

// The window's pictures live as long as the window, in a folder of its own: leaving removes them
// and that folder, and nothing that another run or program put into the temporary folder.
TEST_F(ConnectionTest, ExitRemovesItsOwnPicturesAndNothingElse) {
  json pictured = test::NamedContact("Bild");
  pictured["HasPicture"] = true;
  // The contact carries one picture attachment, so the window should write exactly one picture
  // file.
  pictured["Attachments"] = json::array({{{"FileName", "ContactPicture.jpg"}, {"data", "QUJD"}}});
  UseMailbox(test::OneStoreMailbox({test::Folder("Kontakte", 2, {pictured})}));
  NewWindow();
  const auto tmp = dir_ / "tmp";
  // Decoys in the temporary folder, some with names like the window's own files, must all survive
  // the window.
  const std::vector<std::string> others = {"RavlenOld.jpg", "Ravlen00AB.jpg", "Ravlen.txt",
                                           "other.jpg"};
  for (const std::string& name : others) {
    test::WriteFile(tmp / name, "x");
  }
  ReadyToImport(0, "Kontakte");
  std::vector<std::filesystem::path> own;
  // Collects every .jpg under the temporary folder, subfolders included, that is not a decoy.
  // Exactly one is expected: the window's own picture, in its own subfolder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.ends_with(".jpg") &&
        std::find(others.begin(), others.end(), name) == others.end()) {
      own.push_back(entry.path());
    }
  }
  ASSERT_EQ(own.size(), 1u) << testing::PrintToString(own);
  // Destroying logic_ is the window going away. It must remove that picture and its folder.
  logic_.reset();
  EXPECT_FALSE(std::filesystem::exists(own[0]));
  EXPECT_FALSE(std::filesystem::exists(own[0].parent_path()));
  for (const std::string& name : others) {
    EXPECT_TRUE(std::filesystem::exists(tmp / name)) << name;
  }
}

// The general failure path: the whole message reaches the error box, also past a NUL (a text
// from a mailbox may hold one), and the window goes on.
TEST_F(ConnectionTest, AFailingHandlerShowsItsWholeMessage) {
  // The explicit length keeps the bytes after the embedded NUL. A plain C string would end the
  // text at A.
  const std::string message("Betreff \"A\0B\" kann nicht gelesen werden", 40);
  view_.onConnectDialog = [&] { throw EConvertError(message); };
  logic_->ToolButtonZelmoConnectClick();
  // A thrown value that is not an exception still ends in an error box, with the text "Unbekannter
  // Fehler". Both failures leave the window disconnected and ready to try again.
  view_.onConnectDialog = [] { throw 42; };
  logic_->ToolButtonZelmoConnectClick();
  ASSERT_EQ(view_.shown.size(), 2u);
  EXPECT_EQ(view_.shown[0], "error||" + message);
  EXPECT_EQ(view_.shown[1], "error||Unbekannter Fehler");
  EXPECT_FALSE(logic_->Connected());
  EXPECT_TRUE(view_.Enabled(C::ToolButtonZelmoConnect));
}

}  // namespace
}  // namespace ravlen::window_test
