// ravlen-cli against the stand-in server over loopback HTTPS: the login and its failures, the
// password, the choice of the target folder, and the list of containers.

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_import_fixture.h"

namespace ravlen::test {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

TEST_F(ImportTest, TargetByNameMustExistBeUndeletedAndTakeRecords) {
  StartServer();
  // Each case pairs extra arguments with the message expected after "ravlen-cli: ": a missing
  // personal name, a missing shared name, and a shared folder that exists but does not take
  // records.
  const struct {
    std::vector<std::string> target;
    std::string message;
  } refused[] = {
      {{"--target", "Nirgendwo"},
       "there is no personal Tasks folder named \"Nirgendwo\" (there are: \"Persönliche "
       "Aufgaben\")"},
      {{"--target", "Alte Aufgaben", "--shared"},
       "there is no shared Tasks folder named \"Alte Aufgaben\" (there are: \"Gemeinsame "
       "Aufgaben\", \"Vorlagen\")"},
      {{"--target", "Vorlagen", "--shared"},
       "the shared Tasks folder \"Vorlagen\" does not let you add records (these do: "
       "\"Gemeinsame Aufgaben\")"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.target));
    std::vector<std::string> args = {"--demo",   "import",  "--server", Url(),
                                     "--user",   "demo",    "--store",  "Persönliche Ordner",
                                     "--folder", "Aufgaben"};
    args.insert(args.end(), c.target.begin(), c.target.end());
    // Each refusal must exit with 2, print the message, and write nothing to standard output.
    const ProcessResult r = Run(args, ServerOptions());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("ravlen-cli: " + c.message + "\n"));
    EXPECT_THAT(r.out, IsEmpty());
  }
  // None of the refused runs may have stored a record.
  EXPECT_THAT(StoredRecords(), IsEmpty());

  // The shared folder everybody may fill, by name and by the id that containers lists.
  const ProcessResult shared = Import("Aufgaben", "Gemeinsame Aufgaben", {"--shared"});
  EXPECT_EQ(shared.exitCode, 0) << shared.err;
  const ProcessResult list =
      Run({"containers", "--server", Url(), "--user", "demo", "--application", "Tasks"},
          ServerOptions());
  std::string personalId;
  for (const std::string& line : Lines(list.out)) {
    if (line.starts_with("personal\t")) {
      // The id is the second tab-separated field, starting after "personal\t" (9 characters):
      // "personal\tc42\tadd\tName" gives substr(9, 12 - 9), which is "c42". The last personal line
      // wins.
      personalId = line.substr(9, line.find('\t', 9) - 9);
    }
  }
  ASSERT_FALSE(personalId.empty()) << list.out;
  const ProcessResult byId =
      Run({"--demo", "import", "--server", Url(), "--user", "demo", "--store", "Persönliche Ordner",
           "--folder", "Aufgaben", "--target-id", personalId},
          ServerOptions());
  EXPECT_EQ(byId.exitCode, 0) << byId.err;
  std::map<std::string, int> perContainer;
  for (const json& r : StoredRecords("Tasks")) {
    // Counts stored task records by container; importing the same folder by name and by id must
    // give equal, nonzero counts.
    ++perContainer[r["container"]];
  }
  EXPECT_EQ(perContainer["Gemeinsame Aufgaben"], perContainer[kTasks]);
  EXPECT_GT(perContainer[kTasks], 0);
}

TEST_F(ImportTest, FolderOfAnotherKindIsRefusedBeforeConnecting) {
  StartServer();
  // The folder is not of a supported kind, and the empty login log below shows that the refusal
  // came before any connection.
  const ProcessResult r = Import("Posteingang", kContacts);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("the folder \"Posteingang\" holds neither contacts nor calendar "
                               "items nor tasks"));
  EXPECT_THAT(ServerLog("Zelmobase.login"), IsEmpty());
}

TEST_F(ImportTest, ContainersListsPersonalThenSharedWithIdRightsAndName) {
  StartServer();
  const std::vector<std::string> args = {"containers", "--server",      Url(),     "--user",
                                         "demo",       "--application", "Calendar"};
  // The fields are kind, a tab-free id, "add" or nothing, and the name; a container without the
  // add right yields an empty group, hence the double space in "shared  Feiertage".
  const std::regex line("^(personal|shared)\t[^\t]+\t(add)?\t(.*)$");
  const auto names = [&](const ProcessResult& r) {
    std::vector<std::string> shown;
    for (const std::string& l : Lines(r.out)) {
      std::smatch m;
      // EXPECT rather than ASSERT: a line that does not match still adds an entry of empty groups,
      // so the list comparison reports it too.
      EXPECT_TRUE(std::regex_match(l, m, line)) << l;
      shown.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
    }
    return shown;
  };
  const ProcessResult r = Run(args, ServerOptions());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(names(r), ElementsAre("personal add Persönlicher Kalender",
                                    "shared add Gemeinsamer Kalender", "shared  Feiertage"));
  std::vector<std::string> withDeleted = args;
  withDeleted.push_back("--deleted");
  EXPECT_THAT(names(Run(withDeleted, ServerOptions())),
              testing::Contains("shared add Alter Kalender"));
  // Each of the two runs of containers logs out once.
  EXPECT_THAT(ServerLogOnceThereAre("Zelmobase.logout", 2), testing::SizeIs(2));
}

TEST_F(ImportTest, PasswordComesFromTheEnvironmentOrTheFirstLineOfInput) {
  // The server's password for demo contains a space and double quotes, so it must reach the server
  // unchanged.
  StartServer({"--user", "demo:geheim \"pw\":Demo Benutzer"});
  const std::vector<std::string> args = {"containers", "--server",      Url(),  "--user",
                                         "demo",       "--application", "Tasks"};
  ProcessOptions fromInput = ServerOptions();
  // With the variable removed, only the first line of input supplies the password; the CR before
  // the LF must not become part of it, and the second line is ignored.
  fromInput.environment["RAVLEN_PASSWORD"] = std::nullopt;
  fromInput.input = "geheim \"pw\"\r\nsecond line\n";
  EXPECT_EQ(Run(args, fromInput).exitCode, 0);

  ProcessOptions fromEnvironment = ServerOptions();
  // The environment takes precedence: the input line here is wrong and must not be used.
  fromEnvironment.environment["RAVLEN_PASSWORD"] = "geheim \"pw\"";
  fromEnvironment.input = "not this one\n";
  EXPECT_EQ(Run(args, fromEnvironment).exitCode, 0);

  ProcessOptions none = fromInput;
  // An empty input gives no first line at all, which must end with status 2.
  none.input = "";
  const ProcessResult noPassword = Run(args, none);
  EXPECT_EQ(noPassword.exitCode, 2);
  EXPECT_THAT(noPassword.err, HasSubstr("no password"));
}

TEST_F(ImportTest, ConnectionFailuresExitWithTwoAndSayWhy) {
  // A wrong password, and a server started with an older --release; both must exit with 2 without
  // the password ever appearing on standard error.
  const struct {
    std::vector<std::string> server;
    std::string password;
    std::string message;
  } cases[] = {
      {{}, "falsch", "ravlen-cli: Die Verbindung zu Zelmo 2.0 konnte nicht hergestellt werden! "},
      {{"--release", "2011.11.5"},
       "demo",
       "ravlen-cli: Ravlen ist mit dieser Version von Zelmo 2.0 nicht kompatibel!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    StartServer(c.server);
    ProcessOptions options = ServerOptions();
    options.environment["RAVLEN_PASSWORD"] = c.password;
    const ProcessResult r = Import("Aufgaben", kTasks, {}, options);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.err, Not(HasSubstr("falsch")));
    EXPECT_THAT(r.out, IsEmpty());
    // A failed connection stores nothing.
    EXPECT_THAT(StoredRecords(), IsEmpty());
  }

  // Not the server of the test CA's certificate: the check of the certificate fails.
  StartServer();
  ProcessOptions untrusted = ServerOptions();
  untrusted.environment["RAVLEN_CA_FILE"] = std::nullopt;
  const ProcessResult r = Import("Aufgaben", kTasks, {}, untrusted);
  EXPECT_EQ(r.exitCode, 2);
  // A failed certificate check gives the same connection message as a wrong password.
  EXPECT_THAT(r.err, HasSubstr("Die Verbindung zu Zelmo 2.0 konnte nicht hergestellt werden!"));
}

}  // namespace
}  // namespace ravlen::test
