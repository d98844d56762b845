// What the server client puts on the wire and how it reads the answers, against a scripted peer
// over loopback that records every byte of each request.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ravlen_version.h"
#include "tests/support/result_text.h"
#include "tests/support/temp_folder.h"
#include "tests/zelmo/scripted_peer.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen {
namespace {

using test::HttpAnswer;
using test::TPeerStep;
using test::TScriptedPeer;

const std::string kUserAgent = std::string("User-Agent: Ravlen/") + RAVLEN_VERSION;
const std::string kLoginOk =
    R"({"result":{"success":true,"welcomeMessage":"Hallo","jsonKey":"k9-session-key",)"
    R"("account":{"accountId":"a1","accountDisplayName":"Sales Desk","contact_id":"c7"}},"id":999})";

std::string Body(const std::string& method, const std::string& params) {
  return R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + R"(,"id":999})";
}

// A file in a fresh folder of its own, removed with the object.
class TTempFile {
 public:
  TTempFile(const std::string& name, const std::string& bytes) : path_(folder_ / name) {
    test::WriteFile(path_, bytes);
  }
  const std::string& path() const { return path_; }

 private:
  test::TempFolder folder_{"ravlen-upload"};
  std::string path_;
};

// ---- Request bodies ----

struct TBodyCase {
  const char* name;
  std::function<void(TZ20Rpc&)> run;
  std::string body;
};

TEST(TZ20RpcWire, EachOperationSendsItsExactBody) {
  const std::string rec = R"({"n_family":"Meier","container_id":"17"})";
  const std::vector<TBodyCase> cases = {
      {"login", [](TZ20Rpc& r) { (void)r.Login("anna", "geheim"); },
       Body("Zelmobase.login", R"({"username":"anna","password":"geheim"})")},
      {"login escapes", [](TZ20Rpc& r) { (void)r.Login("a\\nna", "p\"w\\\n"); },
       Body("Zelmobase.login", R"({"username":"a\\nna","password":"p\"w\\\n"})")},
      {"logout", [](TZ20Rpc& r) { (void)r.Logout(); }, Body("Zelmobase.logout", "{}")},
      {"registry", [](TZ20Rpc& r) { (void)r.GetRegistryData(); },
       Body("Zelmobase.getRegistryData", "{}")},
      {"get container", [](TZ20Rpc& r) { (void)r.GetContainer("Calendar", "shared", "false"); },
       Body("Zelmobase_Container.getContainer",
            R"({"application":"Calendar","containerType":"shared","owner":"false"})")},
      {"add container", [](TZ20Rpc& r) { (void)r.AddContainer("Tasks", "Projekte", "personal"); },
       Body("Zelmobase_Container.addContainer",
            R"({"application":"Tasks","name":"Projekte","containerType":"personal"})")},
      {"add container escapes",
       [](TZ20Rpc& r) { (void)r.AddContainer("Addressbook", "Kunden \"A\"\\B", "shared"); },
       Body("Zelmobase_Container.addContainer",
            R"({"application":"Addressbook","name":"Kunden \"A\"\\B","containerType":"shared"})")},
      {"save contact", [&](TZ20Rpc& r) { (void)r.SaveContact(rec, true); },
       Body("Addressbook.saveContact", R"({"recordData":)" + rec + R"(,"duplicateCheck":true})")},
      {"save contact unchecked", [&](TZ20Rpc& r) { (void)r.SaveContact(rec, false); },
       Body("Addressbook.saveContact", R"({"recordData":)" + rec + R"(,"duplicateCheck":false})")},
      {"save event", [&](TZ20Rpc& r) { (void)r.SaveEvent(rec, false); },
       Body("Calendar.saveEvent", R"({"recordData":)" + rec + R"(,"checkBusyConflicts":false})")},
      {"recur exception",
       [&](TZ20Rpc& r) { (void)r.CreateRecurException(rec, true, false, false); },
       Body(
           "Calendar.createRecurException",
           R"({"recordData":)" + rec +
               R"(,"deleteInstance":true,"deleteAllFollowing":false,"checkBusyConflicts":false})")},
      {"recur exception order",
       [&](TZ20Rpc& r) { (void)r.CreateRecurException(rec, false, true, true); },
       Body("Calendar.createRecurException",
            R"({"recordData":)" + rec +
                R"(,"deleteInstance":false,"deleteAllFollowing":true,"checkBusyConflicts":true})")},
      {"save task", [](TZ20Rpc& r) { (void)r.SaveTask(R"({"summary":"x"})"); },
       R"({"jsonrpc":"2.0","method":"Tasks.saveTask","params":{"recordData":{"summary":"x"}},"id":999})"},
  };
  for (const auto& c : cases) {
    TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"result":{},"id":999})"))});
    TZ20Rpc rpc(peer.Url());
    c.run(rpc);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].requestLine(), "POST /json.php HTTP/1.1") << c.name;
    EXPECT_EQ(requests[0].body(), c.body) << c.name;
    EXPECT_TRUE(nlohmann::json::accept(requests[0].body())) << c.name;
  }
}

TEST(TZ20RpcWire, EscapedFreeTextsStayOneWellFormedParametersObject) {
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"result":{},"id":999})"))});
  TZ20Rpc rpc(peer.Url());
  const std::string password = "x\",\"admin\":true,\"y\":\"\\\x01";
  (void)rpc.Login("anna", password);
  (void)rpc.AddContainer("Tasks", "a\",\"owner\":\"b", "personal");
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto login = nlohmann::json::parse(requests[0].body());
  EXPECT_EQ(login["params"].size(), 2u);
  EXPECT_EQ(login["params"]["password"], password);
  const auto add = nlohmann::json::parse(requests[1].body());
  EXPECT_EQ(add["params"].size(), 3u);
  EXPECT_EQ(add["params"]["name"], "a\",\"owner\":\"b");
}

// ---- Header lines, session key and cookies ----

TEST(TZ20RpcWire, HeaderLinesBeforeAndAfterLoginInTheirOrder) {
  const std::string cookieLines =
      "Set-Cookie: ZELMO20SID=s3ss10nc00k1e; path=/; HttpOnly\r\nSet-Cookie: lang=de\r\n";
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(kLoginOk, cookieLines)),
                      TPeerStep::Answer(HttpAnswer(R"({"result":[],"id":999})"))});
  TZ20Rpc rpc(peer.Url());
  ASSERT_EQ(rpc.Login("anna", "pw").value_or(""), "Hallo");
  (void)rpc.GetContainer("Addressbook", "personal", rpc.accountId());

  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(peer.port());
  const std::vector<std::string> loginLines = {
      host,
      "Keep-Alive: 300",
      "Connection: keep-alive",
      kUserAgent,
      "Content-Type: application/json; charset=UTF-8",
      "Content-Length: " + std::to_string(requests[0].body().size()),
      "X-Zelmo20-Request-Type: JSON"};
  EXPECT_EQ(requests[0].headerLines(), loginLines);
  const std::vector<std::string> laterLines = {
      host,
      "Keep-Alive: 300",
      "Connection: keep-alive",
      "Cookie: ZELMO20SID=s3ss10nc00k1e; lang=de",
      kUserAgent,
      "Content-Type: application/json; charset=UTF-8",
      "Content-Length: " + std::to_string(requests[1].body().size()),
      "X-Zelmo20-JsonKey: k9-session-key",
      "X-Zelmo20-Request-Type: JSON"};
  EXPECT_EQ(requests[1].headerLines(), laterLines);
}

TEST(TZ20RpcWire, KeyHeaderOnlyAfterASuccessfulLoginAndKeptAfterAFailedOne) {
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"result":{"success":false},"id":999})")),
                      TPeerStep::Answer(HttpAnswer(kLoginOk)),
                      TPeerStep::Answer(HttpAnswer(R"({"result":{"success":false},"id":999})")),
                      TPeerStep::Answer(HttpAnswer(R"({"result":{},"id":999})"))});
  TZ20Rpc rpc(peer.Url());
  EXPECT_FALSE(rpc.Login("anna", "wrong").ok());
  EXPECT_TRUE(rpc.Login("anna", "right").ok());
  EXPECT_FALSE(rpc.Login("anna", "wrong again").ok());
  (void)rpc.SaveTask("{}");
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_FALSE(requests[0].Has("X-Zelmo20-JsonKey"));
  EXPECT_FALSE(requests[1].Has("X-Zelmo20-JsonKey"));
  EXPECT_EQ(requests[2].Value("X-Zelmo20-JsonKey"), "k9-session-key");
  EXPECT_EQ(requests[3].Value("X-Zelmo20-JsonKey"), "k9-session-key");
  EXPECT_EQ(rpc.JsonKey(), "k9-session-key");
}

TEST(TZ20RpcWire, CookiesAreStoredReplacedAndSentBackForTheLifeOfTheObject) {
  TScriptedPeer peer({
      // Cookies of a refused login are kept as well.
      TPeerStep::Answer(HttpAnswer(R"({"result":{"success":false},"id":999})",
                                   "Set-Cookie: first=1; Path=/\r\n")),
      TPeerStep::Answer(
          HttpAnswer(kLoginOk, "set-cookie: sid=old-value\r\nSET-COOKIE: lang=de\r\n")),
      TPeerStep::Answer(HttpAnswer(R"({"result":{},"id":999})",
                                   "Set-Cookie: SID=new-value; Expires=Thu, 01 Jan 1970\r\n")),
      TPeerStep::Answer(HttpAnswer(R"({"result":{},"id":999})")),
  });
  {
    TZ20Rpc rpc(peer.Url());
    (void)rpc.Login("anna", "wrong");
    (void)rpc.Login("anna", "pw");
    (void)rpc.SaveTask("{}");
    (void)rpc.SaveTask("{}");
  }
  TZ20Rpc fresh(peer.Url());
  (void)fresh.Logout();

  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_FALSE(requests[0].Has("Cookie"));
  EXPECT_EQ(requests[1].Value("Cookie"), "first=1");
  EXPECT_EQ(requests[2].Value("Cookie"), "first=1; sid=old-value; lang=de");
  EXPECT_EQ(requests[3].Value("Cookie"), "first=1; sid=new-value; lang=de");
  EXPECT_FALSE(requests[4].Has("Cookie"));
}

TEST(TZ20RpcWire, BasicAuthorizationOnlyWhenTheAddressCarriesAUser) {
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"result":{},"id":999})"))});
  const std::string withUser = "http://gate:pa55@127.0.0.1:" + std::to_string(peer.port()) + "/j";
  (void)TZ20Rpc(withUser).Logout();
  (void)TZ20Rpc(peer.Url()).Logout();
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto lines = requests[0].headerLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Authorization: Basic Z2F0ZTpwYTU1");  // gate:pa55
  EXPECT_FALSE(requests[1].Has("Authorization"));
}

// ---- Reading the answers ----

struct TCallCase {
  std::string answer;  // raw HTTP answer
  std::string result;
  std::string failure;  // empty: the call succeeds
};

TEST(TZ20RpcWire, CallReadsTheResultOrReportsTheWholeAnswer) {
  const std::string error = R"({"error":{"code":-32000,"message":"m"},"id":999})";
  const std::string html = "<html><body><h1>Internal Server Error</h1></body></html>";
  const std::vector<TCallCase> cases = {
      {HttpAnswer(R"({"result":{"id":"e1","uid":"u1"},"id":999})"), R"({"id":"e1","uid":"u1"})",
       ""},
      {HttpAnswer(R"({"result":[],"id":999})"), "[]", ""},
      {HttpAnswer(R"({"result":"","id":999})"), "", ""},
      {HttpAnswer(" {\"result\":[1, 2],\"id\":999}\r\n"), "[1, 2]", ""},
      {HttpAnswer(error), "", error},
      {HttpAnswer(R"({"result":"result","id":999})"), "", R"({"result":"result","id":999})"},
      {HttpAnswer(html, "", "HTTP/1.0 500 Internal Server Error"), "",
       "ERROR: The server answered with HTTP status 500 (Internal Server Error): Internal Server "
       "Error"},
      {HttpAnswer(""), "", "ERROR: The server responded nothing!"},
      {HttpAnswer("", "", "HTTP/1.0 404 Not Found"), "",
       "ERROR: The server answered with HTTP status 404 (Not Found)"},
  };
  for (const auto& c : cases) {
    TScriptedPeer peer({TPeerStep::Answer(c.answer)});
    TZ20Rpc rpc(peer.Url());
    const Result<std::string> result = rpc.Call(zelmo_method::kSaveEvent, "{}");
    EXPECT_EQ(result.value_or(""), c.result) << c.answer;
    EXPECT_EQ(test::FailureText(result), c.failure) << c.answer;
  }
}

// A save counts only when the answer has status 200 and its result is a stored record, with its
// id (events and changed occurrences also with their uid); anything else fails with its text.
TEST(TZ20RpcWire, ASaveCountsOnlyWithAStoredRecord) {
  struct Case {
    std::string answer;
    bool stored;
    std::string failure;
    long code = 200;  // the failure's: the answer's HTTP status
  };
  const auto result = [](const std::string& json) {
    return HttpAnswer(R"({"result":)" + json + R"(,"id":999})");
  };
  const std::string notStored = "ERROR: The server did not store the record: ";
  const std::vector<Case> cases = {
      {result(R"({"id":"t1"})"), true, ""},
      {result(R"({"id":42})"), true, ""},
      {result("null"), false, notStored + "null"},
      {result("false"), false, notStored + "false"},
      {result("true"), false, notStored + "true"},
      {result("[]"), false, notStored + "[]"},
      {result(R"({"success":false,"message":"quota"})"), false,
       notStored + R"({"success":false,"message":"quota"})"},
      {result(R"({"id":""})"), false, notStored + R"({"id":""})"},
      {result(R"({"id":{"a":1}})"), false, notStored + R"({"id":{"a":1}})"},
      {HttpAnswer(R"({"result":{"id":"t1"},"id":999})", "", "HTTP/1.0 500 Internal Server Error"),
       false,
       R"(ERROR: The server answered with HTTP status 500 (Internal Server Error): {"result":{"id":"t1"},"id":999})",
       500},
      {HttpAnswer(R"({"result":{"id":"t1"},"id":999})", "", "HTTP/1.0 302 Found"), false,
       R"(ERROR: The server answered with HTTP status 302 (Found): {"result":{"id":"t1"},"id":999})",
       302},
  };
  for (const auto& c : cases) {
    for (const bool contact : {false, true}) {
      TScriptedPeer peer({TPeerStep::Answer(c.answer)});
      TZ20Rpc rpc(peer.Url());
      const Result<std::string> saved = contact ? rpc.SaveContact("{}", true) : rpc.SaveTask("{}");
      EXPECT_EQ(saved.ok(), c.stored) << c.answer;
      EXPECT_EQ(test::FailureText(saved), c.failure) << c.answer;
      EXPECT_EQ(test::FailureKind(saved),
                c.stored ? std::nullopt : std::optional<ErrorKind>(ErrorKind::Refused))
          << c.answer;
      if (!c.stored) {
        EXPECT_EQ(saved.failure().code, c.code) << c.answer;
      }
    }
  }
  // An event needs its uid besides.
  TScriptedPeer peer({TPeerStep::Answer(result(R"({"id":"e1"})")),
                      TPeerStep::Answer(result(R"({"id":"e2","uid":"u2"})"))});
  TZ20Rpc rpc(peer.Url());
  EXPECT_EQ(test::FailureText(rpc.SaveEvent("{}", false)),
            R"(ERROR: The server's answer holds no uid: {"id":"e1"})");
  EXPECT_EQ(rpc.CreateRecurException("{}", false, false, false).value_or(""),
            R"({"id":"e2","uid":"u2"})");
}

TEST(TZ20RpcWire, AFailedCallLeavesTheNextOneAlone) {
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"error":{},"id":999})")),
                      TPeerStep::Answer(HttpAnswer(R"({"result":{"id":"t1"},"id":999})"))});
  TZ20Rpc rpc(peer.Url());
  EXPECT_FALSE(rpc.SaveTask("{}").ok());
  const Result<std::string> second = rpc.SaveTask("{}");
  EXPECT_EQ(test::FailureText(second), "");
  EXPECT_EQ(second.value_or(""), R"({"id":"t1"})");
}

struct TLoginCase {
  const char* name;
  std::string answer;
  std::optional<std::string> welcome;
  std::string jsonKey, accountId, accountDisplayName, contactId;
};

TEST(TZ20RpcWire, LoginIsJudgedBySuccessAlone) {
  const std::vector<TLoginCase> cases = {
      {"accepted", HttpAnswer(kLoginOk), "Hallo", "k9-session-key", "a1", "Sales Desk", "c7"},
      // An empty welcome text is still an accepted login.
      {"empty welcome",
       HttpAnswer(R"({"result":{"success":true,"welcomeMessage":"","jsonKey":"k","account":)"
                  R"({"accountId":"a2","accountDisplayName":"","contact_id":"c2"}},"id":999})"),
       "", "k", "a2", "", "c2"},
      {"quoted true",
       HttpAnswer(R"({"result":{"success":"true","welcomeMessage":"Hi","jsonKey":"k",)"
                  R"("account":{"accountId":"a3","accountDisplayName":"D","contact_id":"c3"}},)"
                  R"("id":999})"),
       "Hi", "k", "a3", "D", "c3"},
      {"numbers and escapes",
       HttpAnswer(R"({"result":{"success":true,"welcomeMessage":"Hi","jsonKey":"k",)"
                  R"("account":{"accountId":7,"accountDisplayName":"D","contact_id":"c\"8"}},)"
                  R"("id":999})"),
       "Hi", "k", "7", "D", "c\"8"},
      {"refused", HttpAnswer(R"({"result":{"success":false,"welcomeMessage":"Hallo"},"id":999})"),
       std::nullopt, "", "", "", ""},
      {"error answer", HttpAnswer(R"({"error":{"message":"bad"},"id":999})"), std::nullopt, "", "",
       "", ""},
      {"empty answer", HttpAnswer(""), std::nullopt, "", "", "", ""},
  };
  for (const auto& c : cases) {
    TScriptedPeer peer({TPeerStep::Answer(c.answer)});
    TZ20Rpc rpc(peer.Url());
    const Result<std::string> login = rpc.Login("anna", "pw");
    EXPECT_EQ(login.ok() ? std::optional<std::string>(*login) : std::nullopt, c.welcome) << c.name;
    EXPECT_EQ(rpc.JsonKey(), c.jsonKey) << c.name;
    EXPECT_EQ(rpc.accountId(), c.accountId) << c.name;
    EXPECT_EQ(rpc.accountDisplayName(), c.accountDisplayName) << c.name;
    EXPECT_EQ(rpc.contactId(), c.contactId) << c.name;
  }
}

// Without its key or account a session could only send the members' names in their place.
TEST(TZ20RpcWire, ALoginWithoutKeyOrAccountFailsNamingWhatIsMissing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"success":true,"welcomeMessage":"Hallo","account":{"accountId":"a1","contact_id":"c7"}})",
       R"("jsonKey")"},
      {R"({"success":true,"welcomeMessage":"Hallo","jsonKey":"k"})", R"("account")"},
      {R"({"success":true,"jsonKey":"k","account":{"contact_id":"c7"}})", R"("accountId")"},
      {R"({"success":true,"jsonKey":"k","account":{"accountId":"a1","contact_id":null}})",
       R"("contact_id")"},
      {R"({"success":true,"account":"a1"})", R"("jsonKey", "account")"},
  };
  for (const auto& [result, missing] : cases) {
    TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"result":)" + result + R"(,"id":999})"))});
    TZ20Rpc rpc(peer.Url());
    const Result<std::string> login = rpc.Login("anna", "pw");
    EXPECT_EQ(test::FailureText(login), "ERROR: The server's login answer lacks " + missing);
    EXPECT_EQ(test::FailureKind(login), ErrorKind::Refused);
    EXPECT_EQ(rpc.JsonKey(), "");
    EXPECT_EQ(rpc.accountId(), "");
  }
}

TEST(TZ20RpcWire, RefusedLoginKeepsTheEarlierSession) {
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(kLoginOk)),
                      TPeerStep::Answer(HttpAnswer(R"({"result":{"success":false},"id":999})"))});
  TZ20Rpc rpc(peer.Url());
  ASSERT_TRUE(rpc.Login("anna", "pw").ok());
  const Result<std::string> refused = rpc.Login("bob", "pw");
  EXPECT_EQ(test::FailureText(refused), kLoginNotAcceptedText);
  EXPECT_EQ(test::FailureKind(refused), ErrorKind::Refused);
  EXPECT_EQ(rpc.JsonKey(), "k9-session-key");
  EXPECT_EQ(rpc.accountId(), "a1");
  EXPECT_EQ(rpc.contactId(), "c7");
}

TEST(TZ20RpcWire, LogoutTrueOnlyWhenConfirmed) {
  const std::vector<std::pair<TPeerStep, bool>> cases = {
      {TPeerStep::Answer(HttpAnswer(R"({"result":{"success":true},"id":999})")), true},
      {TPeerStep::Answer(HttpAnswer(R"({"result":{"success":false},"id":999})")), false},
      {TPeerStep::Answer(HttpAnswer(R"({"error":{"message":"no session"},"id":999})")), false},
      {TPeerStep::Answer(HttpAnswer("")), false},
      {TPeerStep::Drop(), false},
  };
  for (const auto& [step, expected] : cases) {
    TScriptedPeer peer({step});
    TZ20Rpc rpc(peer.Url());
    EXPECT_EQ(rpc.Logout().ok(), expected) << step.bytes;
  }
}

TEST(TZ20RpcWire, RegistryDataFillsEveryFieldOrFails) {
  TScriptedPeer peer(
      {TPeerStep::Answer(HttpAnswer(
           R"({"result":{"version":{"buildType":"RELEASE","codeName":"N","packageString":)"
           R"("2013.03.1","releaseTime":"2013-03-01","filesHash":"f0"}},"id":999})")),
       TPeerStep::Answer(HttpAnswer(R"({"error":{"message":"no"},"id":999})")),
       TPeerStep::Answer(HttpAnswer(R"({"result":{"pack":1},"id":999})")),
       TPeerStep::Answer(HttpAnswer(R"({"result":{"version":{"codeName":"N"}},"id":999})"))});
  TZ20Rpc rpc(peer.Url());
  Result<TZ20RpcVersion> read = rpc.GetRegistryData();
  ASSERT_TRUE(read.ok()) << read.text();
  TZ20RpcVersion version = *read;
  EXPECT_EQ(version.buildType, "RELEASE");
  EXPECT_EQ(version.codeName, "N");
  EXPECT_EQ(version.packageString, "2013.03.1");
  EXPECT_EQ(version.releaseTime, "2013-03-01");
  EXPECT_EQ(version.filesHash, "f0");
  // A failed call and an answer without a version fail.
  for (const char* reason :
       {R"({"error":{"message":"no"},"id":999})",
        R"(ERROR: The server's registry answer holds no version: {"pack":1})"}) {
    read = rpc.GetRegistryData();
    EXPECT_EQ(test::FailureText(read), reason);
    EXPECT_EQ(test::FailureKind(read), ErrorKind::Refused);
  }
  // Members the version lacks stay empty.
  read = rpc.GetRegistryData();
  ASSERT_TRUE(read.ok()) << read.text();
  version = *read;
  EXPECT_EQ(version.codeName, "N");
  EXPECT_EQ(version.packageString, "");
  EXPECT_EQ(version.filesHash, "");
}

// ---- Upload ----

TEST(TZ20RpcWire, UploadSendsTheFileBytesWithItsOwnHeaderLinesAndNoKey) {
  const std::string bytes("\xff\xd8\xff\xe0\0JFIF\r\n\r\nend", 15);
  TTempFile file("pic1.jpg", bytes);
  TScriptedPeer peer(
      {TPeerStep::Answer(HttpAnswer(kLoginOk, "Set-Cookie: sid=abcdef\r\n")),
       TPeerStep::Answer(HttpAnswer(
           R"({"status":"success","tempFile":{"id":"t1","time":"1970-01-02 00:00:00"}})"))});
  TZ20Rpc rpc(peer.Url());
  ASSERT_TRUE(rpc.Login("anna", "pw").ok());
  const Result<TZ20RpcUpload> uploaded = rpc.UploadTempFile(file.path());
  ASSERT_EQ(test::FailureText(uploaded), "");
  const TZ20RpcUpload& upload = *uploaded;
  EXPECT_EQ(upload.id, "t1");
  EXPECT_EQ(upload.time, "86400");

  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].requestLine(), "POST /json.php?method=Zelmobase.uploadTempFile HTTP/1.1");
  const std::vector<std::string> lines = {"Host: 127.0.0.1:" + std::to_string(peer.port()),
                                          "Keep-Alive: 300",
                                          "Connection: keep-alive",
                                          "Cookie: sid=abcdef",
                                          kUserAgent,
                                          "Content-Type: application/x-www-form-urlencoded",
                                          "Content-Length: 15",
                                          "X-File-Name: pic1.jpg",
                                          "X-File-Type: image/jpeg",
                                          "X-Requested-With: XMLHttpRequest",
                                          "X-Zelmo20-Request-Type: HTTP"};
  EXPECT_EQ(requests[1].headerLines(), lines);
  EXPECT_EQ(requests[1].body(), bytes);
}

TEST(TZ20RpcWire, UploadOfAnEmptyFileHasNoBodyLines) {
  TTempFile file("empty.jpg", "");
  TScriptedPeer peer({TPeerStep::Answer(
      HttpAnswer(R"({"status":"success","tempFile":{"id":"t0","time":"2013-03-30 12:00:00"}})"))});
  TZ20Rpc rpc(peer.Url());
  EXPECT_EQ(rpc.UploadTempFile(file.path()).value_or({}).id, "t0");
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].Has("Content-Type"));
  EXPECT_EQ(requests[0].body(), "");
#ifdef _WIN32
  // WinHTTP gives every POST a length, whatever the request's own lines say; it adds it last.
  EXPECT_EQ(requests[0].headerLines().back(), "Content-Length: 0");
  EXPECT_EQ(requests[0].headerLines().end()[-2], "X-Zelmo20-Request-Type: HTTP");
#else
  EXPECT_FALSE(requests[0].Has("Content-Length"));
  EXPECT_EQ(requests[0].headerLines().back(), "X-Zelmo20-Request-Type: HTTP");
#endif
}

TEST(TZ20RpcWire, UploadNamesTheFileWithoutItsFolders) {
  const std::vector<std::pair<std::string, std::string>> cases = {
#ifndef _WIN32
      // Backslashes and colons are ordinary name bytes here, which lets a Windows-style path
      // through (on Windows the folder's own path has them).
      {"C:\\Temp\\pic1.jpg", "pic1.jpg"},
      {"C:pic2.jpg", "pic2.jpg"},
      // A line break in a name must not start a header line of its own.
      {"bad\r\nX-Injected=1.jpg", "badX-Injected=1.jpg"},
#endif
      {"pic3.jpg", "pic3.jpg"}};
  for (const auto& [name, sent] : cases) {
    TTempFile file(name, "x");
    TScriptedPeer peer({TPeerStep::Answer(HttpAnswer("{}"))});
    TZ20Rpc rpc(peer.Url());
    (void)rpc.UploadTempFile(file.path());
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Value("X-File-Name"), sent);
    EXPECT_EQ(requests[0].headerLines().size(), 10u) << testing::PrintToString(name);
  }
}

struct TUploadCase {
  const char* name;
  std::string answer;
  std::string id, time;
  std::string failureStart;  // empty: the upload must succeed
};

TEST(TZ20RpcWire, UploadGivesIdAndTimeOrSaysWhy) {
  const std::string html = "<html><body>Bad Gateway</body></html>";
  const std::string refused = R"({"status":"error","message":"too large"})";
  const std::vector<TUploadCase> cases = {
      {"success",
       HttpAnswer(R"({"status":"success","tempFile":{"id":"t1","time":"2013-03-30 12:00:00"}})"),
       "t1", "1364644800", ""},
      {"before 1970",
       HttpAnswer(R"({"status":"success","tempFile":{"id":"t2","time":"1969-12-31 23:59:00"}})"),
       "t2", "-60", ""},
      {"html page", HttpAnswer(html, "", "HTTP/1.0 502 Bad Gateway"), "", "",
       "ERROR: The server answered with HTTP status 502 (Bad Gateway): "},
      {"empty answer", HttpAnswer(""), "", "", "ERROR: The server responded nothing!"},
      {"other status", HttpAnswer(refused), "", "", refused},
      {"unreadable time",
       HttpAnswer(R"({"status":"success","tempFile":{"id":"t3","time":"30.03.2013 12:00"}})"), "",
       "", "ERROR: "},
      {"no time", HttpAnswer(R"({"status":"success","tempFile":{"id":"t3"}})"), "", "", "ERROR: "},
      {"no temp file", HttpAnswer(R"({"status":"success"})"), "", "", "ERROR: "},
      {"no id", HttpAnswer(R"({"status":"success","tempFile":{"time":"2013-03-30 12:00:00"}})"), "",
       "", "ERROR: "},
      {"number id",
       HttpAnswer(R"({"status":"success","tempFile":{"id":17,"time":"2013-03-30 12:00:00"}})"),
       "17", "1364644800", ""},
      {"object id",
       HttpAnswer(
           R"({"status":"success","tempFile":{"id":{"a":"\""},"time":"2013-03-30 12:00:00"}})"),
       "", "", "ERROR: The server's answer to the upload of pic.jpg has a file id that is neither"},
      {"success with status 500",
       HttpAnswer(R"({"status":"success","tempFile":{"id":"t1","time":"2013-03-30 12:00:00"}})", "",
                  "HTTP/1.0 500 Internal Server Error"),
       "", "", "ERROR: The server answered with HTTP status 500 (Internal Server Error): "},
      {"success with status 302",
       HttpAnswer(R"({"status":"success","tempFile":{"id":"t1","time":"2013-03-30 12:00:00"}})", "",
                  "HTTP/1.0 302 Found"),
       "", "", "ERROR: The server answered with HTTP status 302 (Found): "},
      {"dropped", "", "", "", "ERROR: "},
  };
  TTempFile file("pic.jpg", "jpeg");
  for (const auto& c : cases) {
    TScriptedPeer peer({c.answer.empty() ? TPeerStep::Drop() : TPeerStep::Answer(c.answer)});
    TZ20Rpc rpc(peer.Url());
    const Result<TZ20RpcUpload> upload = rpc.UploadTempFile(file.path());
    EXPECT_EQ(upload.value_or({}).id, c.id) << c.name;
    EXPECT_EQ(upload.value_or({}).time, c.time) << c.name;
    const std::string failure = test::FailureText(upload);
    if (c.failureStart.empty()) {
      EXPECT_EQ(failure, "") << c.name;
    } else {
      EXPECT_EQ(failure.rfind(c.failureStart, 0), 0u) << c.name << ": " << failure;
      EXPECT_GT(failure.size(), 7u) << c.name;
    }
  }
}

TEST(TZ20RpcWire, UploadOfAFileThatCannotBeOpenedSendsNothing) {
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer("{}"))});
  TZ20Rpc rpc(peer.Url());
  const std::string missing =
      (std::filesystem::temp_directory_path() / "ravlen-no-such-dir" / "gone.jpg").string();
  const Result<TZ20RpcUpload> gone = rpc.UploadTempFile(missing);
  EXPECT_EQ(test::FailureText(gone),
            "ERROR: Cannot open the file " + missing + ": No such file or directory");
  EXPECT_EQ(test::FailureKind(gone), ErrorKind::File);
  EXPECT_TRUE(peer.Requests().empty());

  // A folder opens on some systems but cannot be read as a picture.
  TTempFile inFolder("pic.jpg", "x");
  const std::string folder = std::filesystem::path(inFolder.path()).parent_path().string();
  const std::string unread = test::FailureText(rpc.UploadTempFile(folder));
  EXPECT_EQ(unread.rfind("ERROR: Cannot ", 0), 0u) << unread;
  EXPECT_NE(unread.find(folder), std::string::npos);
  EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace
}  // namespace ravlen
