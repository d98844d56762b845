// Connecting and leaving, against the stand-in server in this process.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/errors.h"
#include "core/connection.h"
#include "core/zelmo_tabs.h"
#include "tests/tools/zelmo-standin/support/in_process_standin.h"

namespace ravlen {
namespace {

// Records what the window would show, in order.
class RecordingConnect : public ConnectProgress {
 public:
  void SetStatusText(const std::string& text) override { shown.push_back("status:" + text); }
  void ShowMessage(const std::string& text) override { shown.push_back("box:" + text); }
  std::vector<std::string> shown;
};

std::string Url(const standin_test::InProcessStandin& server) {
  return ComposeServerAddress("http://", "127.0.0.1:" + std::to_string(server.port()), "index.php");
}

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

TEST(ZelmoTabs, ApplicationAndFolderKindPerTab) {
  EXPECT_EQ(ApplicationName(ZelmoTab::Addressbook), "Addressbook");
  EXPECT_EQ(ApplicationName(ZelmoTab::Calendar), "Calendar");
  EXPECT_EQ(ApplicationName(ZelmoTab::Tasks), "Tasks");
  for (ZelmoTab tab : {ZelmoTab::Addressbook, ZelmoTab::Calendar, ZelmoTab::Tasks}) {
    EXPECT_EQ(TabForFolderKind(FolderKind(tab)), tab);
    EXPECT_EQ(TabForApplication(ApplicationName(tab)), tab);
  }
  EXPECT_EQ(FolderKind(ZelmoTab::Addressbook), 10);
  EXPECT_EQ(FolderKind(ZelmoTab::Calendar), 9);
  EXPECT_EQ(FolderKind(ZelmoTab::Tasks), 13);
  EXPECT_EQ(TabForFolderKind(-1), std::nullopt);
  EXPECT_EQ(TabForApplication("addressbook"), std::nullopt);
}

TEST(ConnectToServer, TheReleaseYearDecides) {
  struct Case {
    const char* release;
    ConnectOutcome outcome;
  };
  const std::vector<Case> cases = {{"2013.03.1", ConnectOutcome::Connected},
                                   {"2012", ConnectOutcome::Connected},
                                   {"2011.12.9", ConnectOutcome::Incompatible},
                                   {"201", ConnectOutcome::Incompatible}};
  for (const auto& c : cases) {
    standin_test::InProcessStandin server({"--release", c.release});
    TZ20Rpc rpc(Url(server));
    RecordingConnect shown;
    const ConnectResult result = ConnectToServer(rpc, "demo", "demo", shown);
    EXPECT_EQ(result.outcome, c.outcome) << c.release;
    EXPECT_EQ(result.version.packageString, c.release);
    std::vector<std::string> expected = {"status:Der Server antwortet: " + result.welcome};
    if (c.outcome == ConnectOutcome::Incompatible) {
      expected.push_back(std::string("box:") + kIncompatibleText);
      expected.push_back(std::string("status:") + kConnectFailedText);
    }
    EXPECT_EQ(shown.shown, expected) << c.release;
    EXPECT_FALSE(result.welcome.empty());
  }
}

// The window shows its conversion error box and keeps the welcome status.
TEST(ConnectToServer, AYearThatIsNoNumberIsAConversionError) {
  standin_test::InProcessStandin server({"--release", "Juni 2013"});
  TZ20Rpc rpc(Url(server));
  RecordingConnect shown;
  EXPECT_THROW(ConnectToServer(rpc, "demo", "demo", shown), EConvertError);
  ASSERT_EQ(shown.shown.size(), 1u);
  EXPECT_EQ(shown.shown[0].rfind("status:Der Server antwortet: ", 0), 0u);
}

TEST(ConnectToServer, AFailedLoginSaysWhyAndWhatKind) {
  standin_test::InProcessStandin server;
  {
    TZ20Rpc rpc(Url(server));
    RecordingConnect shown;
    const ConnectResult result = ConnectToServer(rpc, "demo", "falsch\"\\", shown);
    EXPECT_EQ(result.outcome, ConnectOutcome::LoginFailed);
    EXPECT_EQ(result.errorKind, TZ20RpcErrorKind::Refused);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(result.reason.find("falsch"), std::string::npos) << result.reason;
    EXPECT_EQ(shown.shown, std::vector<std::string>{std::string("status:") + kConnectFailedText});
  }
  // A port where nothing listens.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  TZ20Rpc rpc("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/index.php");
  RecordingConnect shown;
  const ConnectResult result = ConnectToServer(rpc, "demo", "demo", shown);
  close(fd);
  EXPECT_EQ(result.outcome, ConnectOutcome::LoginFailed);
  EXPECT_EQ(result.errorKind, TZ20RpcErrorKind::NoAnswer);
  EXPECT_NE(result.reason.find("No connection"), std::string::npos) << result.reason;
}

TEST(DisconnectFromServer, StatusSaysWhetherTheServerConfirmed) {
  standin_test::InProcessStandin server({"--fault", "Zelmobase.logout:2:rpc-error"});
  TZ20Rpc rpc(Url(server));
  RecordingConnect shown;
  ASSERT_EQ(ConnectToServer(rpc, "demo", "demo", shown).outcome, ConnectOutcome::Connected);
  shown.shown.clear();
  EXPECT_TRUE(DisconnectFromServer(rpc, shown));
  EXPECT_FALSE(DisconnectFromServer(rpc, shown));
  EXPECT_EQ(shown.shown, (std::vector<std::string>{std::string("status:") + kLoggedOutText,
                                                   std::string("status:") + kLogoutFailedText}));
}

}  // namespace
}  // namespace ravlen
