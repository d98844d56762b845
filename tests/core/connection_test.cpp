// Connecting and leaving: the steps, their texts and the connection policy, against a server in
// memory.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "core/connection.h"
#include "core/data_kind.h"
#include "tests/core/scripted_server.h"

namespace ravlen {
namespace {

// Records what the window would show, in order.
class RecordingConnect : public ConnectProgress {
 public:
  void SetStatusText(const std::string& text) override { shown.push_back("status:" + text); }
  void ShowMessage(const std::string& text) override { shown.push_back("box:" + text); }
  std::vector<std::string> shown;
};

using test::ScriptedServer;

TEST(ServerAddress, IsThePlainJoinOfTheDialogsFields) {
  EXPECT_EQ(ComposeServerAddress("https://", "zelmo.example", "index.php"),
            "https://zelmo.example/index.php");
  EXPECT_EQ(ComposeServerAddress("http://", "", "index.php"), "http:///index.php");
  EXPECT_EQ(ComposeServerAddress("http://", " host ", "a/b.php"), "http:// host /a/b.php");
}

TEST(ReleaseYear, FirstFourCharactersAsDecimal) {
  EXPECT_EQ(ReleaseYear("2013.03.1"), 2013);
  EXPECT_EQ(ReleaseYear("2011"), 2011);
  EXPECT_EQ(ReleaseYear("201"), 201);
  EXPECT_EQ(ReleaseYear("0042x"), 42);
  for (const char* bad : {"", "packageString", "20x3.1", "+", " 2013", "2e03"}) {
    EXPECT_THROW(ReleaseYear(bad), EConvertError) << bad;
  }
}

TEST(DataKinds, ApplicationAndFolderKindPerTab) {
  EXPECT_EQ(ApplicationName(DataKind::Addressbook), "Addressbook");
  EXPECT_EQ(ApplicationName(DataKind::Calendar), "Calendar");
  EXPECT_EQ(ApplicationName(DataKind::Tasks), "Tasks");
  for (DataKind tab : {DataKind::Addressbook, DataKind::Calendar, DataKind::Tasks}) {
    EXPECT_EQ(DataKindForFolderKind(FolderKind(tab)), tab);
    EXPECT_EQ(DataKindForApplication(ApplicationName(tab)), tab);
  }
  EXPECT_EQ(FolderKind(DataKind::Addressbook), 10);
  EXPECT_EQ(FolderKind(DataKind::Calendar), 9);
  EXPECT_EQ(FolderKind(DataKind::Tasks), 13);
  EXPECT_EQ(DataKindForFolderKind(-1), std::nullopt);
  EXPECT_EQ(DataKindForApplication("addressbook"), std::nullopt);
}

// A server too old for us, or one whose release cannot be read, is left again at once: the
// window as the command line (the window used to keep that session open).
TEST(ConnectToServer, TheReleaseYearDecidesAndARefusedServerIsLeft) {
  struct Case {
    const char* release;
    ConnectOutcome outcome;
  };
  const std::vector<Case> cases = {{"2013.03.1", ConnectOutcome::Connected},
                                   {"2012", ConnectOutcome::Connected},
                                   {"2011.12.9", ConnectOutcome::Incompatible},
                                   {"201", ConnectOutcome::Incompatible}};
  for (const auto& c : cases) {
    ScriptedServer server;
    server.release = c.release;
    RecordingConnect shown;
    const ConnectResult result = ConnectToServer(server, "demo", "demo", shown);
    EXPECT_EQ(result.outcome, c.outcome) << c.release;
    EXPECT_EQ(result.version.packageString, c.release);
    EXPECT_EQ(result.welcome, "Willkommen");
    std::vector<std::string> expected = {"status:Der Server antwortet: Willkommen"};
    std::vector<std::string> calls = {"Zelmobase.login|demo|demo", "Zelmobase.getRegistryData|"};
    if (c.outcome == ConnectOutcome::Incompatible) {
      expected.push_back(std::string("box:") + kIncompatibleText);
      expected.push_back(std::string("status:") + kConnectFailedText);
      calls.push_back("Zelmobase.logout|");
    }
    EXPECT_EQ(shown.shown, expected) << c.release;
    EXPECT_EQ(server.calls, calls) << c.release;
  }
}

// The window shows its conversion error box and keeps the welcome status; the session is left.
TEST(ConnectToServer, AYearThatIsNoNumberIsAConversionError) {
  ScriptedServer server;
  server.release = "Juni 2013";
  RecordingConnect shown;
  EXPECT_THROW(ConnectToServer(server, "demo", "demo", shown), EConvertError);
  EXPECT_EQ(shown.shown, std::vector<std::string>{"status:Der Server antwortet: Willkommen"});
  EXPECT_EQ(server.CallsOf(zelmo_method::kLogout).size(), 1u);
}

// Without the version there is no telling what the server speaks: the connection fails with its
// status text and the call's reason, and the session is left.
TEST(ConnectToServer, ARegistryCallThatFailsEndsTheConnection) {
  ScriptedServer server;
  server.Script(zelmo_method::kGetRegistryData,
                {ScriptedServer::Failure(ErrorKind::NoAnswer, "ERROR: gone")});
  RecordingConnect shown;
  const ConnectResult result = ConnectToServer(server, "demo", "demo", shown);
  EXPECT_EQ(result.outcome, ConnectOutcome::LoginFailed);
  EXPECT_EQ(result.failure.kind, ErrorKind::NoAnswer);
  EXPECT_EQ(result.failure.text, "ERROR: gone");
  EXPECT_EQ(shown.shown, (std::vector<std::string>{"status:Der Server antwortet: Willkommen",
                                                   std::string("status:") + kConnectFailedText}));
  EXPECT_EQ(server.CallsOf(zelmo_method::kLogout).size(), 1u);
}

TEST(ConnectToServer, AFailedLoginSaysWhyAndWhatKind) {
  struct Case {
    ScriptedServer::Reply reply;
    ErrorKind kind;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {ScriptedServer::Result("false"), ErrorKind::Refused,
       "The server did not accept the user name and password"},
      {ScriptedServer::Failure(ErrorKind::Refused, R"({"error":{"message":"no"}})", 200),
       ErrorKind::Refused, R"({"error":{"message":"no"}})"},
      {ScriptedServer::Failure(ErrorKind::NoAnswer, "ERROR: No connection to the server"),
       ErrorKind::NoAnswer, "ERROR: No connection to the server"},
  };
  for (const auto& c : cases) {
    ScriptedServer server;
    server.Script(zelmo_method::kLogin, {c.reply});
    RecordingConnect shown;
    const ConnectResult result = ConnectToServer(server, "demo", "falsch", shown);
    EXPECT_EQ(result.outcome, ConnectOutcome::LoginFailed) << c.reason;
    EXPECT_EQ(result.failure.kind, c.kind) << c.reason;
    EXPECT_EQ(result.failure.text, c.reason);
    EXPECT_EQ(shown.shown, std::vector<std::string>{std::string("status:") + kConnectFailedText});
    EXPECT_EQ(server.calls.size(), 1u) << "nothing after a failed login";
  }
}

TEST(DisconnectFromServer, StatusSaysWhetherTheServerConfirmed) {
  ScriptedServer server;
  server.Script(zelmo_method::kLogout, {ScriptedServer::Result("true"),
                                        ScriptedServer::Failure(ErrorKind::Refused, "nein", 200)});
  RecordingConnect shown;
  EXPECT_TRUE(DisconnectFromServer(server, shown));
  EXPECT_FALSE(DisconnectFromServer(server, shown));
  EXPECT_EQ(shown.shown, (std::vector<std::string>{std::string("status:") + kLoggedOutText,
                                                   std::string("status:") + kLogoutFailedText}));
}

}  // namespace
}  // namespace ravlen
