// The zelmo-standin program itself: its command line, its output, signals and --db.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

#include "tests/support/scoped_env.h"
#include "tests/tools/zelmo-standin/support/standin_client.h"
#include "tests/tools/zelmo-standin/support/standin_process.h"

namespace standin_test {
namespace {

std::vector<Json> JsonLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(Json::parse(line, nullptr, false));
  }
  return lines;
}

TEST(StandinProgram, PrintsWhereItListensServesAndEndsCleanlyOnSignal) {
  StandinProcess server({"--listen", "127.0.0.1:0", "--path", "/zelmo/index.php"});
  ASSERT_TRUE(server.ready());
  // The printed URL carries the port the system actually chose, not the 0 passed in --listen,
  // followed by the path given with --path.
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()) + "/zelmo/index.php");
  StandinClient client(server.port());
  // Requests go to the configured --path here, so the client must use the same path; the later
  // tests leave it unset.
  client.path = "/zelmo/index.php";
  // Without --user the demonstration account is there.
  ASSERT_TRUE(client.Login("demo", "demo"));
  // Stop sends the signal and returns the exit code, so 0 means the server shut down cleanly on
  // SIGTERM.
  EXPECT_EQ(server.Stop(SIGTERM), 0);

  // A second process covers SIGINT, because the first one has already ended.
  StandinProcess interrupted({"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(interrupted.ready());
  EXPECT_EQ(interrupted.Stop(SIGINT), 0);
}

TEST(StandinProgram, TakesAccountsFromTheEnvironmentOutOfSightOfTheProcessList) {
  // Accounts are separated by a newline and written as name:password:display name, and frida's
  // entry has no display name. Because the passwords travel in the environment, they never appear
  // on a command line.
  const ravlen::test::ScopedEnv users("ZELMO_STANDIN_USERS", "erik:S3cret-Pass:Erik\nfrida:F-Pass");
  StandinProcess server({"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(server.ready());
  StandinClient erik(server.port()), frida(server.port()), demo(server.port());
  EXPECT_TRUE(erik.Login("erik", "S3cret-Pass"));
  EXPECT_TRUE(frida.Login("frida", "F-Pass"));
  // Once accounts come from the environment, the demonstration account is not created, so
  // demo/demo is refused.
  EXPECT_FALSE(demo.Login("demo", "demo"));
}

TEST(StandinProgram, BadArgumentsGiveUsageAndExitCode2) {
  // Each argument list is malformed in its own way: an address that cannot be parsed, a --fault
  // with a count of 0, a certificate without a key, an unknown option, and dump given without
  // --db.
  const std::vector<std::string> cases[] = {
      {"--listen", "nowhere"},
      {"--fault", "Tasks.saveTask:0:drop"},
      {"--tls-cert", "only.pem"},
      {"--what"},
      {"dump"},
  };
  for (const auto& args : cases) {
    const RunResult result = RunStandin(args);
    // args[0] names the failing case in the test output.
    EXPECT_EQ(result.exitCode, 2) << args[0];
    EXPECT_NE(result.err.find("usage: zelmo-standin"), std::string::npos) << result.err;
    // Usage text goes to stderr only, so stdout stays empty and cannot be mistaken for server
    // output or a dump.
    EXPECT_EQ(result.out, "") << args[0];
  }
}

TEST(StandinProgram, LogsOneLinePerRequestWithoutSecrets) {
  StandinProcess server({"--listen", "127.0.0.1:0", "--user", "erik:S3cret-Pass:Erik"});
  ASSERT_TRUE(server.ready());
  StandinClient client(server.port());
  ASSERT_TRUE(client.Login("erik", "S3cret-Pass"));
  client.Call("Zelmobase.getRegistryData", Json::object());
  // The log is read only after the process has ended, so every request line has been written.
  ASSERT_EQ(server.Stop(), 0);
  const std::string log = server.StderrText();
  // The trailing space requires the method, user and outcome to be followed by further fields on
  // the same line.
  EXPECT_NE(log.find("Zelmobase.login erik ok "), std::string::npos) << log;
  EXPECT_NE(log.find("Zelmobase.getRegistryData erik ok "), std::string::npos) << log;
  // The cookie value is the part after the first '=', so "Name=abc" gives "abc"; neither it, the
  // jsonKey nor the password may show up in the log.
  for (const std::string& secret :
       {std::string("S3cret"), client.jsonKey, client.cookie.substr(client.cookie.find('=') + 1)}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST(StandinProgram, FaultsFromTheCommandLineApply) {
  // A fault is written as method:count:kind. Here the first login the server sees is answered with
  // an HTML error page instead of JSON.
  StandinProcess server({"--listen", "127.0.0.1:0", "--fault", "Zelmobase.login:1:html"});
  ASSERT_TRUE(server.ready());
  StandinClient client(server.port());
  // The test posts the body directly because Login would expect a JSON answer.
  const HttpAnswer answer = client.Post(
      "/index.php",
      R"({"jsonrpc":"2.0","method":"Zelmobase.login","params":{"username":"demo","password":"demo"},"id":999})");
  EXPECT_EQ(answer.status, 500);
  EXPECT_TRUE(answer.contentType.starts_with("text/html")) << answer.contentType;
}

TEST(StandinProgram, DatabaseKeepsEverythingOverARestartAndDumpShowsIt) {
  TempPath db(".db");
  const std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--db",
                                         db.path(),  "--user",      "demo:demo:Demo Benutzer"};
  // These ids come from the first server run and are checked against the second run.
  std::string accountId, seriesUid, pictureId, folderId;
  // A distinctive byte pattern lets the test search the dump for leaked picture bytes.
  const std::string picture(3000, '\x42');
  {
    StandinProcess server(args);
    ASSERT_TRUE(server.ready());
    StandinClient client(server.port());
    ASSERT_TRUE(client.Login());
    accountId = client.accountId;
    // Contacts, pictures and password hashes are for the owner's eyes only.
    struct stat status {};
    ASSERT_EQ(stat(db.path().c_str(), &status), 0);
    // Only the owner may read or write the database file, since it holds contacts, pictures and
    // password hashes.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Quotes in the container name test escaping through storage, through the restart and in the
    // dump.
    folderId = client.Result("Zelmobase_Container.addContainer",
                             Params({{"application", "Addressbook"},
                                     {"name", "Kunden \"A\""},
                                     {"containerType", "personal"}}))["id"];
    // The upload's tempFile id is linked to the contact through the jpegphoto URL below, so the
    // stored contact owns the picture.
    pictureId = client.Upload(picture)["tempFile"]["id"];
    client.Result(
        "Addressbook.saveContact",
        Params({{"recordData", Json{{"container_id", {{"id", folderId}}},
                                    {"n_family", "Muster"},
                                    {"n_given", "Erika"},
                                    {"org_name", ""},
                                    {"jpegphoto", "index.php?location=tempFile&id=" + pictureId}}},
                {"duplicateCheck", true}}));
    const std::string calendar = client.WritableContainer("Calendar");
    Json event = Json::parse(
        R"({"summary":"Team","dtstart":"2013-04-01 10:00:00","dtend":"2013-04-01 11:00:00",)"
        R"("rrule":{"freq":"DAILY","interval":"1"}})");
    event["container_id"] = {{"id", calendar}};
    seriesUid =
        client.Result("Calendar.saveEvent",
                      Params({{"recordData", event}, {"checkBusyConflicts", false}}))["uid"];
    // The exception is a copy of the series with rrule cleared, the series uid, and recurid set to
    // the series uid plus "-" plus the start time of the replaced instance, 2013-04-02 10:00:00.
    Json occurrence = event;
    occurrence["rrule"] = "";
    occurrence["uid"] = seriesUid;
    occurrence["recurid"] = seriesUid + "-2013-04-02 10:00:00";
    client.Result("Calendar.createRecurException", Params({{"recordData", occurrence},
                                                           {"deleteInstance", false},
                                                           {"deleteAllFollowing", false},
                                                           {"checkBusyConflicts", false}}));
    client.Result(
        "Tasks.saveTask",
        Params({{"recordData", Json{{"container_id", {{"id", client.WritableContainer("Tasks")}}},
                                    {"summary", "Bericht"}}}}));
    // The server is stopped before the second run, so both runs never hold the database open at
    // the same time.
    ASSERT_EQ(server.Stop(), 0);
  }
  {
    StandinProcess server(args);
    ASSERT_TRUE(server.ready());
    StandinClient client(server.port());
    ASSERT_TRUE(client.Login());
    // An unchanged account id shows the account was loaded from the database, not created again.
    EXPECT_EQ(client.accountId, accountId);
    // The container, the uploaded file and the duplicate check all survived.
    const Json duplicate = client.Call(
        "Addressbook.saveContact",
        Params({{"recordData", Json{{"container_id", {{"id", folderId}}},
                                    {"n_family", "Muster"},
                                    {"n_given", "Erika"},
                                    {"org_name", ""},
                                    {"jpegphoto", "index.php?location=tempFile&id=" + pictureId}}},
                {"duplicateCheck", true}}));
    // The duplicate check can refuse with code 629 only if the container, the contact and its
    // picture link were all read back from the database.
    EXPECT_EQ(duplicate["error"]["code"], 629) << duplicate;
    ASSERT_EQ(server.Stop(), 0);
  }

  const RunResult dump = RunStandin({"dump", "--db", db.path()});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  // The dump prints one JSON object per line.
  const auto lines = JsonLines(dump.out);
  ASSERT_FALSE(lines.empty());
  size_t containers = 0;
  // Container lines come first, then record lines; this loop counts the leading containers.
  while (containers < lines.size() && lines[containers]["kind"] == "container") {
    ++containers;
  }
  std::vector<Json> records(lines.begin() + static_cast<long>(containers), lines.end());
  // Four records are expected: the contact, the event series, its exception and the task, in that
  // order.
  ASSERT_EQ(records.size(), 4u) << dump.out;
  for (const Json& r : records) {
    EXPECT_EQ(r["kind"], "record");
  }
  EXPECT_EQ(records[0]["container"], "Kunden \"A\"");
  EXPECT_EQ(records[0]["record"]["n_family"], "Muster");
  EXPECT_EQ(records[0]["picture"]["size"], picture.size());
  // The picture appears only as its size and a 64-character hex SHA-256, never as its bytes.
  EXPECT_EQ(records[0]["picture"]["sha256"].get<std::string>().size(), 64u);
  EXPECT_EQ(records[1]["uid"], seriesUid);
  // Only the exception carries series_uid, which points back to its series.
  EXPECT_FALSE(records[1].contains("series_uid"));
  EXPECT_EQ(records[2]["series_uid"], seriesUid);
  EXPECT_EQ(records[3]["record"]["summary"], "Bericht");
  EXPECT_EQ(dump.out.find(picture.substr(0, 100)), std::string::npos);  // no picture bytes

  // --application limits the dump to one application's lines.
  const RunResult tasks = RunStandin({"dump", "--db", db.path(), "--application", "Tasks"});
  ASSERT_EQ(tasks.exitCode, 0);
  for (const Json& line : JsonLines(tasks.out)) {
    EXPECT_EQ(line["application"], "Tasks") << line;
  }

  const RunResult missing = RunStandin({"dump", "--db", db.path() + ".missing"});
  // A missing database is a runtime failure, so the exit code is neither success nor the usage
  // code 2.
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.exitCode, 2);
}

#ifdef RAVLEN_TEST_CERT_DIR
TEST(StandinProgram, ServesHttpsWithTheGivenCertificate) {
  const std::string dir = RAVLEN_TEST_CERT_DIR;
  StandinProcess server({"--listen", "127.0.0.1:0", "--tls-cert", dir + "/localhost.pem",
                         "--tls-key", dir + "/localhost-key.pem", "--fault",
                         "Zelmobase.getRegistryData:2:drop"});
  ASSERT_TRUE(server.ready());
  EXPECT_TRUE(server.url().starts_with("https://127.0.0.1:")) << server.url();
  // The client waits at most five seconds and verifies the server certificate against the test CA.
  StandinClient client(server.port(), std::chrono::seconds(5), dir + "/ca.pem");
  ASSERT_TRUE(client.Login());
  EXPECT_NO_THROW(client.Result("Zelmobase.getRegistryData", Json::object()));
  // Uploads must work over TLS as well as RPC calls.
  EXPECT_EQ(client.Upload("bytes")["status"], "success");
  // A dropped TLS connection is no answer at all, and the next call is served again.
  EXPECT_FALSE(
      client.Post("/index.php", R"({"jsonrpc":"2.0","method":"Zelmobase.getRegistryData","id":1})")
          .ok);
  EXPECT_NO_THROW(client.Result("Zelmobase.getRegistryData", Json::object()));
}

TEST(StandinProgram, CertificateThatCannotBeLoadedEndsItWithAnError) {
  const std::string dir = RAVLEN_TEST_CERT_DIR;
  const RunResult result = RunStandin({"--listen", "127.0.0.1:0", "--tls-cert",
                                       dir + "/missing.pem", "--tls-key", dir + "/missing.pem"});
  // A certificate that cannot be loaded gives exit code 1, unlike the usage code 2.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
}
#endif

}  // namespace
}  // namespace standin_test
