// TZ20Rpc against the stand-in server: the road of an import, over HTTP and HTTPS.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "import_records.h"
#include "tests/support/result_text.h"
#include "tests/support/scoped_env.h"
#include "tests/tools/zelmo-standin/support/standin_process.h"
#include "tools/zelmo-standin/json.h"
#include "tools/zelmo-standin/secrets.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen_integration {
namespace {

using ravlen::Result;
using ravlen::TZ20Rpc;
using ravlen::test::FailureKind;
using ravlen::test::FailureText;
using ravlen::test::Must;
using ravlen::test::WriteFile;
using standin_test::DumpRecords;
using standin_test::StandinProcess;
using standin_test::TempPath;
using Json = zelmo_standin::Json;

// Failure text for an answer with no content; the certificate test checks that a TLS failure reads
// differently.
constexpr const char* kNoAnswer = "ERROR: The server responded nothing!";

// The first container of the list that accepts records, as the folder panel reads the list.
std::string Writable(const Result<std::string>& list) {
  // A missing list adds a non-fatal failure and yields an empty id, so the test goes on and its
  // later saves fail on their own.
  if (!list.ok()) {
    ADD_FAILURE() << "no folder list: " << list.text();
    return {};
  }
  for (const Json& c : Json::parse(*list)) {
    // Only a container that is not deleted and grants adding counts; the first one in list order
    // wins.
    if (c["is_deleted"] == 0 && c["account_grants"]["addGrant"] == true) {
      return c["id"];
    }
  }
  return {};
}

class RpcAgainstStandin : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TempPath(".db");
    // The second user's password and display name hold a quote and a backslash, for
    // TypedTextsAreEscapedAndAnswersStayRaw.
    server_ = new StandinProcess({"--listen", "127.0.0.1:0", "--db", db_->path(), "--user",
                                  "demo:demo:Demo Benutzer", "--user",
                                  "anna:pw\"x\\y:Anna \"Q\" Beispiel", "--release", "2013.03.1"});
  }
  static void TearDownTestSuite() {
    // The server is deleted first, ending the process before the TempPath of its database goes.
    delete server_;
    delete db_;
  }
  void SetUp() override {
    // Each test gets a fresh client with no session; tests that need one log in themselves.
    ASSERT_TRUE(server_->ready());
    rpc_ = std::make_unique<TZ20Rpc>(server_->url());
  }
  void LoginDemo() {
    const Result<std::string> login = rpc_->Login("demo", "demo");
    // This ASSERT returns only from LoginDemo, not from the calling test, which then runs on
    // without a session.
    ASSERT_TRUE(login.ok()) << FailureText(login);
  }
  std::string Personal(const std::string& application) {
    // Needs a logged-in client, since the owner is the session's account id.
    return Writable(rpc_->GetContainer(application, "personal", rpc_->accountId()));
  }

  static TempPath* db_;
  static StandinProcess* server_;
  std::unique_ptr<TZ20Rpc> rpc_;
};
TempPath* RpcAgainstStandin::db_ = nullptr;
StandinProcess* RpcAgainstStandin::server_ = nullptr;

TEST_F(RpcAgainstStandin, LoginFillsTheSessionAndRegistryReportsTheRelease) {
  const Result<std::string> welcome = rpc_->Login("demo", "demo");
  ASSERT_TRUE(welcome.ok()) << FailureText(welcome);
  EXPECT_EQ(*welcome, "Willkommen, Demo Benutzer!");
  // The session key doubles as the sign of a session: a refused login leaves it empty.
  EXPECT_FALSE(rpc_->JsonKey().empty());
  EXPECT_FALSE(rpc_->accountId().empty());
  EXPECT_EQ(rpc_->accountDisplayName(), "Demo Benutzer");
  EXPECT_FALSE(rpc_->contactId().empty());

  const ravlen::TZ20RpcVersion version = Must(rpc_->GetRegistryData());
  EXPECT_EQ(version.packageString, "2013.03.1");
  EXPECT_EQ(version.packageString.substr(0, 4), "2013");
  EXPECT_EQ(version.buildType, "RELEASE");
  // As elsewhere in these tests, a result equal to the member's own name counts as the member
  // being absent.
  EXPECT_NE(version.releaseTime, "releaseTime");
}

TEST_F(RpcAgainstStandin, TypedTextsAreEscapedAndAnswersStayRaw) {
  // The password holds a quote and a backslash; the display name comes back escaped.
  const Result<std::string> login = rpc_->Login("anna", "pw\"x\\y");
  ASSERT_TRUE(login.ok()) << FailureText(login);
  // The display name keeps the escapes of the JSON answer; the client does not unescape it.
  EXPECT_EQ(rpc_->accountDisplayName(), "Anna \\\"Q\\\" Beispiel");

  // A second client with no session, given the password cut short before its backslash.
  TZ20Rpc wrong(server_->url());
  EXPECT_EQ(FailureText(wrong.Login("anna", "pw\"x")), ravlen::kLoginNotAcceptedText);
  EXPECT_EQ(wrong.JsonKey(), "");
}

TEST_F(RpcAgainstStandin, FolderPanelListsAndCreatesContainers) {
  LoginDemo();
  for (const char* application : {"Addressbook", "Calendar", "Tasks"}) {
    const Json personal =
        Json::parse(Must(rpc_->GetContainer(application, "personal", rpc_->accountId())));
    const Json shared = Json::parse(Must(rpc_->GetContainer(application, "shared", "false")));
    EXPECT_GE(personal.size(), 1u) << application;
    EXPECT_GE(shared.size(), 3u) << application;
    for (const Json& c : shared) {
      EXPECT_TRUE(c["id"].is_string() && c["name"].is_string() && c.contains("is_deleted") &&
                  c["account_grants"]["addGrant"].is_boolean())
          << c;
    }
  }
  // A quote, a backslash and a non-ASCII letter must survive the trip and come back in the shared
  // list unchanged.
  const std::string name = "Projekte \"Nord\"\\Süd";
  EXPECT_NE(Must(rpc_->AddContainer("Tasks", name, "shared")), "");
  bool found = false;
  for (const Json& c : Json::parse(Must(rpc_->GetContainer("Tasks", "shared", "false")))) {
    found = found || c["name"] == name;
  }
  EXPECT_TRUE(found);

  const Result<std::string> unnamed = rpc_->AddContainer("Tasks", "", "personal");
  EXPECT_EQ(FailureKind(unnamed), ravlen::ErrorKind::Refused);
  EXPECT_NE(FailureText(unnamed), "");
}

TEST_F(RpcAgainstStandin, ContactsWithPicturesAndTheDuplicateCheck) {
  LoginDemo();
  const std::string container = Personal("Addressbook");
  ASSERT_FALSE(container.empty());
  TempPath picture(".jpg");
  // A few leading bytes plus 2000 filler bytes; the database entry must match their size and hash.
  const std::string bytes = "\xff\xd8\xff\xe0 picture " + std::string(2000, '\x55');
  WriteFile(picture.path(), bytes);

  const ravlen::TZ20RpcUpload upload = Must(rpc_->UploadTempFile(picture.path()));
  ASSERT_FALSE(upload.id.empty());
  ASSERT_FALSE(upload.time.empty());

  const std::string record = ContactRecord(
      container, rpc_->accountId(),
      ContactBody("Muster", "Erika", "Beispiel GmbH", true, {upload.id, upload.time}));
  // The second argument turns the duplicate check on; the last save of this test passes false.
  const std::string saved = Must(rpc_->SaveContact(record, true));
  ASSERT_NE(saved, "");
  const std::string id = TZ20Rpc::GetJsonValue(saved, "id");

  bool seen = false;
  for (const Json& line : DumpRecords(db_->path())) {
    if (line["id"] == id) {
      seen = true;
      EXPECT_EQ(line["picture"]["size"], bytes.size());
      EXPECT_EQ(line["picture"]["sha256"], zelmo_standin::Sha256Hex(bytes));
      // Both sides are parsed and dumped again, so only content is compared and spacing or member
      // order in the text does not matter.
      EXPECT_EQ(line["record"].dump(), Json::parse(record).dump());
    }
  }
  EXPECT_TRUE(seen);

  // The same person again: refused, and the message reads as the error box shows it.
  const std::string refused = FailureText(rpc_->SaveContact(record, true));
  const std::string error = TZ20Rpc::GetJsonValue(refused, "error");
  // The error member is itself an object, its text starting with a brace; a plain string would
  // fail here before code and message are read.
  ASSERT_EQ(error.substr(0, 1), "{") << refused;
  EXPECT_EQ(TZ20Rpc::GetJsonValue(error, "code"), "629");
  // The server sends the quotes around the name as &quot; entities.
  const std::string message = ReplaceAll(TZ20Rpc::GetJsonValue(error, "message"), "&quot;", "\"");
  EXPECT_NE(message.find("\"Erika Muster\""), std::string::npos) << message;
  // Unless the user asked not to check.
  EXPECT_NE(Must(rpc_->SaveContact(record, false)), "");
}

// Real contact photos run from a few to about a hundred kilobytes; the upload's form content
// type must not meet a smaller limit than any other request.
TEST_F(RpcAgainstStandin, PicturesOfEveryRealisticSizeArriveByteForByte) {
  LoginDemo();
  const std::string container = Personal("Addressbook");
  // Sizes on both sides of 8 KiB, and up to 100 KiB.
  const size_t sizes[] = {1, 8 * 1024, 8 * 1024 + 1, 10404, 100 * 1024};
  std::map<std::string, std::string> sentById;
  for (const size_t size : sizes) {
    TempPath picture(".jpg");
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
      // The cast wraps modulo 256, and adding `size` shifts the pattern, so each file differs: for
      // size 1 the only byte is 1.
      bytes[i] = static_cast<char>(i * 7 + size);
    }
    WriteFile(picture.path(), bytes);
    const Result<ravlen::TZ20RpcUpload> uploaded = rpc_->UploadTempFile(picture.path());
    ASSERT_TRUE(uploaded.ok()) << size << ": " << FailureText(uploaded);
    const ravlen::TZ20RpcUpload& upload = *uploaded;
    const std::string record = ContactRecord(
        container, rpc_->accountId(),
        ContactBody("Bild", std::to_string(size), "", true, {upload.id, upload.time}));
    const Result<std::string> saved = rpc_->SaveContact(record, false);
    ASSERT_TRUE(saved.ok()) << size << ": " << FailureText(saved);
    sentById[TZ20Rpc::GetJsonValue(*saved, "id")] = bytes;
  }
  size_t seen = 0;
  for (const Json& line : DumpRecords(db_->path())) {
    // Records of other tests in the shared database are not in the map and are skipped.
    const auto sent = sentById.find(line["id"].get<std::string>());
    if (sent != sentById.end()) {
      ++seen;
      EXPECT_EQ(line["picture"]["size"], sent->second.size());
      EXPECT_EQ(line["picture"]["sha256"], zelmo_standin::Sha256Hex(sent->second));
    }
  }
  EXPECT_EQ(seen, std::size(sizes));
}

TEST_F(RpcAgainstStandin, UploadTimeIsTheServersLocalTimeInSeconds) {
  LoginDemo();
  TempPath picture(".jpg");
  WriteFile(picture.path(), "jpeg");
  // Taken before the upload; the 120-second tolerance covers the delay between the two clocks.
  const std::time_t now = std::time(nullptr);
  const Result<ravlen::TZ20RpcUpload> uploaded = rpc_->UploadTempFile(picture.path());
  ASSERT_TRUE(uploaded.ok()) << FailureText(uploaded);
  const ravlen::TZ20RpcUpload& upload = *uploaded;
  // Local wall-clock time read as if it had no time zone, as the client converts it.
  std::tm local{};
  localtime_r(&now, &local);
  // timegm reads the local broken-down time as if it were UTC: at UTC+2, 12:00 UTC becomes local
  // 14:00 and yields a value 7200 seconds above `now`.
  const long long expected = static_cast<long long>(timegm(&local));
  EXPECT_NEAR(std::stoll(upload.time), expected, 120) << upload.time;
}

TEST_F(RpcAgainstStandin, SeriesAndTheirChangedOccurrences) {
  LoginDemo();
  const std::string calendar = Personal("Calendar");
  const Result<std::string> series = rpc_->SaveEvent(
      EventRecord(calendar, rpc_->accountId(), rpc_->contactId(), kSeriesBody), false);
  ASSERT_TRUE(series.ok()) << FailureText(series);
  // The import run reads the uid with a JSON reader.
  const std::string uid = Json::parse(*series)["uid"];
  ASSERT_FALSE(uid.empty());

  std::string lastUid = uid;
  for (const char* day : {"2013-04-15", "2013-04-22"}) {
    // The first two slots, the picture's, stay empty; the third is the series uid.
    const std::string body = OccurrenceRecordBody(day).Render({{}, {}, lastUid});
    const std::string record = EventRecord(calendar, rpc_->accountId(), rpc_->contactId(), body);
    // Each exception is saved with the uid the previous save answered, which must stay the series
    // uid for the chain to hold.
    const Result<std::string> saved = rpc_->CreateRecurException(record, false, false, false);
    ASSERT_TRUE(saved.ok()) << day << ": " << FailureText(saved);
    lastUid = Json::parse(*saved)["uid"];
    EXPECT_EQ(lastUid, uid);
  }
  int linked = 0;
  for (const Json& line : DumpRecords(db_->path())) {
    // The uid belongs to this series alone, so the shared database holds exactly the two
    // occurrences linked to it.
    linked += line.contains("series_uid") && line["series_uid"] == uid;
  }
  EXPECT_EQ(linked, 2);

  // A series whose save failed leaves the uid empty: its occurrences are refused.
  const std::string orphan = EventRecord(calendar, rpc_->accountId(), rpc_->contactId(),
                                         OccurrenceRecordBody().Render({{}, {}, ""}));
  const std::string refused = FailureText(rpc_->CreateRecurException(orphan, false, false, false));
  // The answer must hold an error member.
  EXPECT_NE(TZ20Rpc::GetJsonValue(refused, "error"), "error") << refused;
}

TEST_F(RpcAgainstStandin, TasksAndMalformedRecords) {
  LoginDemo();
  const std::string tasks = Personal("Tasks");
  EXPECT_NE(Must(rpc_->SaveTask(TaskRecord(tasks, rpc_->accountId(), kTaskBody))), "");

  struct Case {
    const char* what;
    std::string record;
    const char* code;
  };
  // Each case changes one thing in an otherwise valid record and names the error code the server
  // must answer with.
  const Case cases[] = {
      {"trailing comma", TaskRecord(tasks, rpc_->accountId(), std::string(kTaskBody) + ","),
       "-32700"},
      {"date in the regional format",
       TaskRecord(tasks, rpc_->accountId(),
                  ReplaceAll(kTaskBody, "2013-04-05 00:00:00", "05.04.2013")),
       "-32602"},
      {"no target folder", TaskRecord("", rpc_->accountId(), kTaskBody), "-32602"},
      {"read-only folder",
       TaskRecord(
           [&] {
             // The first shared container that is not deleted and refuses adding; with none, the
             // case sends an empty id like the one before it.
             for (const Json& c :
                  Json::parse(Must(rpc_->GetContainer("Tasks", "shared", "false")))) {
               if (c["is_deleted"] == 0 && c["account_grants"]["addGrant"] == false) {
                 return c["id"].get<std::string>();
               }
             }
             return std::string();
           }(),
           rpc_->accountId(), kTaskBody),
       "-32000"},
  };
  for (const Case& c : cases) {
    // A save that succeeds gives empty failure text, so its code reads empty and the expectation
    // fails with the case named.
    const std::string refused = FailureText(rpc_->SaveTask(c.record));
    const std::string error = TZ20Rpc::GetJsonValue(refused, "error");
    EXPECT_EQ(TZ20Rpc::GetJsonValue(error, "code"), c.code) << c.what << ": " << refused;
  }
}

TEST_F(RpcAgainstStandin, LogoutEndsTheSessionOnTheServer) {
  LoginDemo();
  EXPECT_TRUE(rpc_->Logout().ok());
  // After logout the old session key is refused, and a second logout fails as well.
  const std::string closed = FailureText(rpc_->GetContainer("Tasks", "shared", "false"));
  EXPECT_NE(closed.find("Not Authorised"), std::string::npos) << closed;
  EXPECT_FALSE(rpc_->Logout().ok());
}

#ifdef RAVLEN_TEST_CERT_DIR
// A client that trusts the test CA of the certificate folder.
ravlen::TZ20RpcOptions Trusting(const std::string& dir) {
  ravlen::TZ20RpcOptions options;
  // Only the CA file is set; every other option keeps its default.
  options.caFile = dir + "/ca.pem";
  return options;
}

TEST(RpcAgainstStandinTls, ImportsOverHttpsWithTheTestCa) {
  const std::string dir = RAVLEN_TEST_CERT_DIR;
  StandinProcess server({"--listen", "127.0.0.1:0", "--tls-cert", dir + "/localhost.pem",
                         "--tls-key", dir + "/localhost-key.pem"});
  ASSERT_TRUE(server.ready());
  // The host is "localhost", not the address the server listens on, so that the certificate's name
  // matches.
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/index.php";

  TZ20Rpc rpc(url, Trusting(dir));
  const Result<std::string> login = rpc.Login("demo", "demo");
  ASSERT_TRUE(login.ok()) << FailureText(login);
  const std::string container =
      Writable(rpc.GetContainer("Addressbook", "personal", rpc.accountId()));
  TempPath picture(".jpg");
  WriteFile(picture.path(), "jpeg bytes");
  const ravlen::TZ20RpcUpload upload = Must(rpc.UploadTempFile(picture.path()));
  const std::string record = ContactRecord(
      container, rpc.accountId(), ContactBody("Tls", "Tina", "", true, {upload.id, upload.time}));
  EXPECT_NE(Must(rpc.SaveContact(record, true)), "");
  EXPECT_TRUE(rpc.Logout().ok());
}

// One kept connection for all calls; when the server ends it, between entries or in the middle
// of one, no entry is lost and none arrives twice: each is stored once or reported as failed.
// A connection made again resumes the TLS session.
TEST(RpcAgainstStandinTls, AKeptConnectionThatEndsLosesAndDoublesNothing) {
  const std::string dir = RAVLEN_TEST_CERT_DIR;
  const struct {
    const char* name;
    std::vector<std::string> server;
    std::chrono::milliseconds pause;  // between entries
    std::size_t connections;          // 0: more than one
    bool failures;
  } cases[] = {
      {"kept", {}, {}, 1, false},
      {"idle close between entries",
       {"--idle-timeout", "100"},
       std::chrono::milliseconds(300),
       0,
       false},
      {"close after 3 requests", {"--max-requests", "3"}, {}, 0, false},
      {"Connection: close", {"--max-requests", "1"}, {}, 0, false},
      // Cut once the request is in, with no answer: it may have been carried out, so it is
      // reported and not sent again.
      {"cut mid-request", {"--fault", "Addressbook.saveContact:4:drop"}, {}, 0, true},
  };
  // Ten saves over one client, enough for three-request and idle limits to end the connection more
  // than once.
  constexpr int kEntries = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh database and server for each case, so records and connections count only this case.
    TempPath db(".db");
    std::vector<std::string> args = {
        "--listen",   "127.0.0.1:0",          "--db",      db.path(),
        "--tls-cert", dir + "/localhost.pem", "--tls-key", dir + "/localhost-key.pem"};
    args.insert(args.end(), c.server.begin(), c.server.end());
    StandinProcess server(args);
    ASSERT_TRUE(server.ready());
    TZ20Rpc rpc("https://localhost:" + std::to_string(server.port()) + "/index.php", Trusting(dir));
    const Result<std::string> login = rpc.Login("demo", "demo");
    ASSERT_TRUE(login.ok()) << FailureText(login);
    const std::string container =
        Writable(rpc.GetContainer("Addressbook", "personal", rpc.accountId()));
    int saved = 0, failed = 0;
    for (int i = 0; i < kEntries; ++i) {
      std::this_thread::sleep_for(c.pause);
      const std::string record = ContactRecord(
          container, rpc.accountId(), ContactBody("Nr" + std::to_string(i), "Kim", "", false));
      // Nothing is retried here: each save counts as stored or as failed.
      ++(rpc.SaveContact(record, false).ok() ? saved : failed);
    }
    const auto records = DumpRecords(db.path(), "Addressbook");
    std::set<std::string> names;
    for (const Json& r : records) {
      // Family names run Nr0 to Nr9, one per entry, so fewer distinct names than records means one
      // arrived twice.
      names.insert(r["record"]["n_family"].get<std::string>());
    }
    EXPECT_EQ(names.size(), records.size()) << "an entry arrived twice";
    EXPECT_EQ(records.size(), static_cast<std::size_t>(saved));
    EXPECT_EQ(saved + failed, kEntries);
    EXPECT_EQ(failed > 0, c.failures) << failed;
    const std::size_t connections = standin_test::AcceptedConnections(db.path());
    if (c.connections > 0) {
      EXPECT_EQ(connections, c.connections);
    } else {
      EXPECT_GT(connections, 1u);
      EXPECT_NE(server.StderrText().find("(TLS session resumed)"), std::string::npos)
          << server.StderrText();
    }
  }
}

TEST(RpcAgainstStandinTls, CertificateForAnotherHostFailsTheLogin) {
  const std::string dir = RAVLEN_TEST_CERT_DIR;
  // The certificate names another host while the client connects to localhost, so the handshake
  // must fail.
  StandinProcess server({"--listen", "127.0.0.1:0", "--tls-cert", dir + "/wrong-host.pem",
                         "--tls-key", dir + "/wrong-host-key.pem"});
  ASSERT_TRUE(server.ready());
  TZ20Rpc rpc("https://localhost:" + std::to_string(server.port()) + "/index.php", Trusting(dir));
  const Result<std::string> login = rpc.Login("demo", "demo");
  EXPECT_FALSE(login.ok());
  // The failed login leaves no session key behind.
  EXPECT_EQ(rpc.JsonKey(), "");
  // The failure text must tell of the certificate, not read as an empty answer.
  EXPECT_NE(FailureText(login), kNoAnswer);
}
#endif

}  // namespace
}  // namespace ravlen_integration
