// Sessions, the JSON-RPC envelope and the container methods, against a stand-in serving on a
// loopback port inside this process.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/tools/zelmo-standin/support/in_process_standin.h"
#include "tests/tools/zelmo-standin/support/standin_client.h"
#include "tools/zelmo-standin/service.h"

namespace standin_test {
namespace {

// A JSON object with this many members.
std::string ManyMembers(int count) {
  // For example, a count of 3 gives {"m0":0,"m1":0,"m2":0}, and a count of 0 gives {}.
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    text += (i > 0 ? ",\"m" : "\"m") + std::to_string(i) + "\":0";
  }
  return text + "}";
}

// All tests in the suite share one in-process server, created once and deleted after the last
// test. Sessions, containers and records therefore build up across tests, so checks compare counts
// before and after, never absolute numbers.
class StandinProtocol : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // anna's password contains a quote and a backslash, and --release sets the package string that
    // RegistryDataReportsTheRelease reads back.
    server_ = new InProcessStandin({"--user", "demo:demo:Demo Benutzer", "--user",
                                    "anna:An\"na\\pw:Anna Beispiel", "--release", "2014.09.2"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static InProcessStandin* server_;
};
InProcessStandin* StandinProtocol::server_ = nullptr;

TEST_F(StandinProtocol, LoginOpensASessionWithCookieKeyAndAccount) {
  StandinClient client(server_->port());
  // The request is posted directly so the test can inspect the Set-Cookie header and the exact
  // body text.
  const HttpAnswer answer = client.Post(
      "/index.php",
      R"({"jsonrpc":"2.0","method":"Zelmobase.login","params":{"username":"demo","password":"demo"},"id":999})");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.status, 200);
  // The cookie is for the server only, and scoped.
  EXPECT_NE(answer.setCookie.find("HttpOnly"), std::string::npos) << answer.setCookie;
  EXPECT_NE(answer.setCookie.find("Path="), std::string::npos) << answer.setCookie;
  const Json parsed = Json::parse(answer.body);
  const Json& result = parsed["result"];
  EXPECT_EQ(result["success"], true);
  EXPECT_TRUE(result["welcomeMessage"].is_string());
  // A key of at least 16 characters is expected, so it cannot easily be guessed.
  EXPECT_GE(result["jsonKey"].get<std::string>().size(), 16u);
  EXPECT_EQ(result["account"]["accountDisplayName"], "Demo Benutzer");
  EXPECT_FALSE(result["account"]["accountId"].get<std::string>().empty());
  EXPECT_FALSE(result["account"]["contact_id"].get<std::string>().empty());
  EXPECT_EQ(parsed["id"], 999);
  // The client reads answers as compact JSON with "result" before "id".
  EXPECT_EQ(answer.body.rfind("{\"result\":{", 0), 0u) << answer.body;

  // Each login is a session of its own.
  StandinClient other(server_->port());
  ASSERT_TRUE(other.Login());
  // Logging in again on the same client replaces its cookie and key, which must still differ from
  // the other session's.
  ASSERT_TRUE(client.Login());
  EXPECT_NE(other.cookie, client.cookie);
  EXPECT_NE(other.jsonKey, client.jsonKey);
}

// Without a session only a login can be served, and a login is small: a larger request is
// refused before it is read as JSON.
TEST_F(StandinProtocol, WithoutASessionOnlyASmallRequestIsRead) {
  // Each case pairs a padding size with whether the login is served: 1000 bytes and 60 KiB are
  // read, while 70 KiB is refused. The limit for a request without a session therefore lies
  // between the two.
  const std::pair<size_t, bool> cases[] = {{1000, true}, {60 * 1024, true}, {70 * 1024, false}};
  for (const auto& [padding, served] : cases) {
    StandinClient client(server_->port());
    const HttpAnswer answer = client.Post(
        "/index.php", Json{{"jsonrpc", "2.0"},
                           {"method", "Zelmobase.login"},
                           {"params", Params({{"username", "demo"}, {"password", "demo"}})},
                           {"padding", std::string(padding, 'p')},
                           {"id", 999}}
                          .dump());
    const Json parsed = Json::parse(answer.body);
    EXPECT_EQ(parsed.contains("result"), served) << padding;
    // A refused request was never parsed, so its answer cannot echo the id and carries null.
    EXPECT_EQ(parsed["id"], served ? Json(999) : Json(nullptr)) << padding;
  }
}

TEST_F(StandinProtocol, PasswordsWithQuotesAndBackslashesWork) {
  StandinClient client(server_->port());
  EXPECT_TRUE(client.Login("anna", "An\"na\\pw"));
}

TEST_F(StandinProtocol, WrongNameOrPasswordIsAnAnswerWithoutSession) {
  // A password differing only in case and a user name differing only in case both fail, so names
  // and passwords are compared case-sensitively. An empty password and an empty name fail too.
  const std::pair<std::string, std::string> cases[] = {{"demo", "wrong"}, {"demo", "Demo"},
                                                       {"demo", ""},      {"nobody", "demo"},
                                                       {"", ""},          {"Demo", "demo"}};
  for (const auto& [user, password] : cases) {
    StandinClient client(server_->port());
    const HttpAnswer answer = client.Post(
        "/index.php", Json{{"jsonrpc", "2.0"},
                           {"method", "Zelmobase.login"},
                           {"params", Params({{"username", user}, {"password", password}})},
                           {"id", 999}}
                          .dump());
    const Json parsed = Json::parse(answer.body);
    EXPECT_EQ(parsed["result"]["success"], false) << user;
    EXPECT_TRUE(parsed["result"]["errorMessage"].is_string()) << user;
    // A failed login sets no cookie, so no session is left behind.
    EXPECT_EQ(answer.setCookie, "") << user;
  }
}

TEST_F(StandinProtocol, EveryOtherMethodNeedsCookieAndKeyOfOneSession) {
  StandinClient a(server_->port()), b(server_->port());
  ASSERT_TRUE(a.Login());
  ASSERT_TRUE(b.Login());
  const std::string container = a.WritableContainer("Tasks");
  // A successful saveTask would add a record, which lets the record count reveal any refused call
  // that was executed anyway.
  const Json save = Params({{"recordData", Json{{"container_id", {{"id", container}}},
                                                {"summary", "nicht speichern"}}}});
  struct Case {
    const char* what;
    std::string cookie, key;
  };
  const Case cases[] = {
      {"neither", "", ""},
      {"cookie only", a.cookie, ""},
      {"key only", "", a.jsonKey},
      {"key of another session", a.cookie, b.jsonKey},
      {"unknown cookie", "Zelmo20Session=0000", a.jsonKey},
      {"key with a different case", a.cookie,
       [&] {
         std::string upper = a.jsonKey;
         for (char& c : upper)
           c = static_cast<char>(std::toupper(c));
         return upper;
       }()},
  };
  // Because the server is shared, the test compares the record count before and after instead of
  // using a fixed number.
  const auto before = server_->DumpRecords().size();
  for (const Case& c : cases) {
    StandinClient client(server_->port());
    client.cookie = c.cookie;
    client.jsonKey = c.key;
    // Logout is among the methods that need a valid session.
    for (const char* method : {"Tasks.saveTask", "Zelmobase.getRegistryData",
                               "Zelmobase_Container.getContainer", "Zelmobase.logout"}) {
      const Json answer =
          client.Call(method, std::string(method) == "Tasks.saveTask" ? save : Json::object());
      EXPECT_EQ(answer["error"]["message"], "Not Authorised") << c.what << " " << method;
      EXPECT_FALSE(answer.contains("result")) << c.what << " " << method;
    }
  }
  EXPECT_EQ(server_->DumpRecords().size(), before);
  // Both sessions still work.
  EXPECT_NO_THROW(a.Result("Tasks.saveTask", save));
  EXPECT_NO_THROW(b.Result("Zelmobase.getRegistryData", Json::object()));
}

TEST_F(StandinProtocol, LogoutEndsOnlyItsSession) {
  StandinClient a(server_->port()), b(server_->port());
  ASSERT_TRUE(a.Login());
  ASSERT_TRUE(b.Login());
  EXPECT_EQ(a.Result("Zelmobase.logout", Json::object())["success"], true);
  EXPECT_EQ(a.Call("Zelmobase.getRegistryData", Json::object())["error"]["message"],
            "Not Authorised");
  // Once logged out, the session is gone, so even a second logout is refused.
  EXPECT_EQ(a.Call("Zelmobase.logout", Json::object())["error"]["message"], "Not Authorised");
  EXPECT_NO_THROW(b.Result("Zelmobase.getRegistryData", Json::object()));
}

TEST_F(StandinProtocol, RegistryDataReportsTheRelease) {
  StandinClient client(server_->port());
  ASSERT_TRUE(client.Login());
  const Json version = client.Result("Zelmobase.getRegistryData", Json::object())["version"];
  EXPECT_EQ(version["packageString"], "2014.09.2");
  // Only the type of these members is checked, because only packageString is set from the command
  // line.
  for (const char* member : {"buildType", "codeName", "releaseTime", "filesHash"}) {
    EXPECT_TRUE(version[member].is_string()) << member;
  }
}

TEST_F(StandinProtocol, EnvelopeErrorsHaveTheirJsonRpcCodes) {
  StandinClient client(server_->port());
  ASSERT_TRUE(client.Login());
  struct Case {
    std::string body;
    int code;
    Json id;
  };
  // The codes are the standard JSON-RPC 2.0 ones: -32700 for parse errors, -32600 for invalid
  // requests, -32601 for unknown methods and -32602 for invalid params. The id is echoed only when
  // the body parsed to an object that carries one, so parse errors and the array request get null.
  const Case cases[] = {
      {"not json", -32700, nullptr},
      {"", -32700, nullptr},
      {R"({"jsonrpc":"2.0","method":"Zelmobase.logout","params":{},"id":999)", -32700, nullptr},
      {"[1,2]", -32600, nullptr},
      {R"({"jsonrpc":"2.0","params":{},"id":5})", -32600, 5},
      {R"({"jsonrpc":"2.0","method":7,"id":"x"})", -32600, "x"},
      {R"({"jsonrpc":"2.0","method":"Zelmobase.fly","params":{},"id":"abc"})", -32601, "abc"},
      {R"({"jsonrpc":"2.0","method":"Zelmobase_Container.getContainer","params":[1],"id":3})",
       -32602, 3},
      {R"({"jsonrpc":"2.0","method":"Zelmobase_Container.getContainer","params":{"application":"Addressbook"},"id":3})",
       -32602, 3},
      {R"({"jsonrpc":"2.0","method":"Zelmobase.login","params":{"username":1,"password":"demo"},"id":4})",
       -32602, 4},
      {std::string(200, '[') + std::string(200, ']'), -32700, nullptr},
      // Valid JSON whose number no double holds: refused, and the server keeps running.
      {R"({"jsonrpc":"2.0","method":"Zelmobase.logout","params":{"n":-3e2000},"id":1})", -32700,
       nullptr},
      // Members beyond what any record has make the parse slow: refused before it.
      {R"({"jsonrpc":"2.0","method":"Zelmobase.getRegistryData","params":)" + ManyMembers(1001) +
           R"(,"id":6})",
       -32600, nullptr},
      {R"({"jsonrpc":"2.0","method":"Zelmobase.getRegistryData","params":{"a":[)" +
           [] {
             std::string objects = ManyMembers(1000);
             for (int i = 1; i < 100; ++i) {
               objects += "," + ManyMembers(1000);
             }
             return objects;
           }() +
           R"(]},"id":7})",
       -32600, nullptr},
  };
  // Every malformed body still gets an HTTP answer with a JSON-RPC error, never a dropped
  // connection.
  for (const Case& c : cases) {
    const HttpAnswer answer = client.Post("/index.php", c.body);
    ASSERT_TRUE(answer.ok) << c.body;
    const Json parsed = Json::parse(answer.body);
    EXPECT_EQ(parsed["error"]["code"], c.code) << c.body;
    EXPECT_TRUE(parsed["error"]["message"].is_string()) << c.body;
    EXPECT_EQ(parsed["id"], c.id) << c.body;
  }
}

TEST_F(StandinProtocol, ParseErrorsDoNotRepeatWhatWasSent) {
  StandinClient client(server_->port());
  const HttpAnswer answer = client.Post(
      "/index.php",
      R"({"jsonrpc":"2.0","method":"Zelmobase.login","params":{"username":"demo","password":"pw"s3cr3t"},"id":999})");
  EXPECT_NE(answer.body.find("-32700"), std::string::npos) << answer.body;
  EXPECT_EQ(answer.body.find("s3cr3t"), std::string::npos) << answer.body;
}

TEST_F(StandinProtocol, OtherPathsAndMethodsAreNotServed) {
  StandinClient client(server_->port());
  ASSERT_TRUE(client.Login());
  // The body is a logout, so if it had been dispatched, the next call would be refused.
  const HttpAnswer other = client.Post("/other.php", R"({"method":"Zelmobase.logout"})");
  EXPECT_EQ(other.status, 404);
  // The session survived: the request above never reached the server's methods.
  EXPECT_NO_THROW(client.Result("Zelmobase.getRegistryData", Json::object()));
}

bool HasRequiredMembers(const Json& c) {
  // is_deleted is only checked for presence, because the tests compare it with 0, not with a
  // boolean.
  return c["id"].is_string() && c["name"].is_string() && c["type"].is_string() &&
         c.contains("is_deleted") && c["account_grants"]["addGrant"].is_boolean();
}

TEST_F(StandinProtocol, EachAccountStartsWithPersonalSharedReadOnlyAndDeletedContainers) {
  StandinClient client(server_->port());
  // anna is used so the seeded containers are shown to exist for a second account, not just for
  // demo.
  ASSERT_TRUE(client.Login("anna", "An\"na\\pw"));
  for (const char* application : {"Addressbook", "Calendar", "Tasks"}) {
    const Json personal =
        client.Result("Zelmobase_Container.getContainer", Params({{"application", application},
                                                                  {"containerType", "personal"},
                                                                  {"owner", client.accountId}}));
    ASSERT_GE(personal.size(), 1u) << application;
    for (const Json& c : personal) {
      EXPECT_TRUE(HasRequiredMembers(c)) << c;
      EXPECT_EQ(c["type"], "personal");
    }
    // The first personal container is the one a client can write to: it is writable and not
    // deleted.
    EXPECT_EQ(personal[0]["account_grants"]["addGrant"], true);
    EXPECT_EQ(personal[0]["is_deleted"], 0);

    const Json shared = client.Result(
        "Zelmobase_Container.getContainer",
        Params({{"application", application}, {"containerType", "shared"}, {"owner", "false"}}));
    int writable = 0, readOnly = 0, deleted = 0;
    for (const Json& c : shared) {
      EXPECT_TRUE(HasRequiredMembers(c)) << c;
      EXPECT_EQ(c["type"], "shared");
      // Any nonzero is_deleted counts as deleted, and containers that are not deleted are split
      // into read-only and writable by addGrant.
      deleted += c["is_deleted"] != 0;
      readOnly += c["is_deleted"] == 0 && c["account_grants"]["addGrant"] == false;
      writable += c["is_deleted"] == 0 && c["account_grants"]["addGrant"] == true;
    }
    EXPECT_GE(writable, 1) << application;
    EXPECT_GE(readOnly, 1) << application;
    EXPECT_GE(deleted, 1) << application;
  }
}

TEST_F(StandinProtocol, PersonalContainersOfOthersStayHidden) {
  StandinClient demo(server_->port()), anna(server_->port());
  ASSERT_TRUE(demo.Login());
  ASSERT_TRUE(anna.Login("anna", "An\"na\\pw"));
  const Json seen = anna.Result(
      "Zelmobase_Container.getContainer",
      Params({{"application", "Tasks"}, {"containerType", "personal"}, {"owner", demo.accountId}}));
  // Asking for another account's personal containers yields an empty list, not an error.
  EXPECT_EQ(seen, Json::array());
  // Nor can anybody save into them.
  const Json answer = anna.Call(
      "Tasks.saveTask",
      Params({{"recordData", Json{{"container_id", {{"id", demo.WritableContainer("Tasks")}}},
                                  {"summary", "fremd"}}}}));
  EXPECT_TRUE(answer.contains("error")) << answer;
}

TEST_F(StandinProtocol, AddContainerCreatesAListedContainer) {
  StandinClient client(server_->port());
  ASSERT_TRUE(client.Login());
  // The name mixes quotes, a backslash and a non-ASCII letter, and must come back unchanged.
  const std::string name = "Projekte \"Nord\" \\ Süd";
  for (const char* type : {"personal", "shared"}) {
    const Json created = client.Result(
        "Zelmobase_Container.addContainer",
        Params({{"application", "Calendar"}, {"name", name}, {"containerType", type}}));
    EXPECT_TRUE(HasRequiredMembers(created)) << created;
    EXPECT_EQ(created["name"], name);
    EXPECT_EQ(created["type"], type);
    EXPECT_EQ(created["account_grants"]["addGrant"], true);
    const Json list = client.Result(
        "Zelmobase_Container.getContainer",
        Params({{"application", "Calendar"},
                {"containerType", type},
                {"owner", std::string(type) == "personal" ? client.accountId : "false"}}));
    bool found = false;
    for (const Json& c : list) {
      found = found || c["id"] == created["id"];
    }
    EXPECT_TRUE(found) << type;
    // It is a Calendar container only.
    const Json tasks = client.Result(
        "Zelmobase_Container.getContainer",
        Params({{"application", "Tasks"},
                {"containerType", type},
                {"owner", std::string(type) == "personal" ? client.accountId : "false"}}));
    for (const Json& c : tasks) {
      EXPECT_NE(c["id"], created["id"]);
    }
  }
}

TEST_F(StandinProtocol, AddContainerRefusesEmptyNamesAndUnknownKinds) {
  StandinClient client(server_->port());
  ASSERT_TRUE(client.Login());
  // The cases are an empty name, a name of blanks only, an unknown application, an unknown
  // container type and a missing name.
  const Json cases[] = {
      Params({{"application", "Tasks"}, {"name", ""}, {"containerType", "personal"}}),
      Params({{"application", "Tasks"}, {"name", "   "}, {"containerType", "personal"}}),
      Params({{"application", "Mail"}, {"name", "x"}, {"containerType", "personal"}}),
      Params({{"application", "Tasks"}, {"name", "x"}, {"containerType", "public"}}),
      Params({{"application", "Tasks"}, {"containerType", "personal"}}),
  };
  for (const Json& params : cases) {
    const Json answer = client.Call("Zelmobase_Container.addContainer", params);
    EXPECT_TRUE(answer["error"]["message"].is_string()) << params;
  }
}

}  // namespace
}  // namespace standin_test

namespace zelmo_standin {
namespace {

// Sessions and uploads against a clock the test moves, through the service itself.
class StandinExpiry : public testing::Test {
 protected:
  // The service reads the time through config.now, and that lambda reads now_, so Pass moves the
  // service's clock. now_ has a default member initializer, so it already holds the start time
  // before the constructor body runs.
  StandinExpiry() : storage_("") {
    storage_.EnsureAccount("demo", "Demo", HashPassword("demo"));
    ServiceConfig config;
    config.sessionIdleLimit = std::chrono::minutes(30);
    config.uploadLifetime = std::chrono::hours(1);
    config.now = [this] { return now_; };
    service_ = std::make_unique<StandinService>(storage_, config);
  }

  // Before Login, cookie_ and key_ are empty, so calls go out without a session.
  Call CallOf(const std::string& method, const Json& params) const {
    Call call;
    call.body = Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}, {"id", 1}}.dump();
    call.sessionCookie = cookie_;
    call.jsonKey = key_;
    return call;
  }
  Json Rpc(const std::string& method, const Json& params) {
    return Json::parse(service_->HandleRpc(CallOf(method, params)).body);
  }
  void Login() {
    const Reply reply = service_->HandleRpc(
        CallOf("Zelmobase.login", Json{{"username", "demo"}, {"password", "demo"}}));
    const std::string& cookie = reply.setCookie;
    // Set-Cookie has the form "Name=value; attributes", and the value between the first '=' and
    // the first ';' is taken, so "S=ab12; Path=/" gives "ab12".
    cookie_ = cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
    const Json result = Json::parse(reply.body)["result"];
    key_ = result["jsonKey"];
    accountId_ = result["account"]["accountId"];
  }
  // An upload sends only the session cookie, without the jsonKey.
  std::string Upload() {
    Call call;
    call.body = "picture bytes";
    call.fileName = "pic.jpg";
    call.sessionCookie = cookie_;
    return Json::parse(service_->HandleUpload(call).body)["tempFile"]["id"];
  }
  void Pass(std::chrono::minutes minutes) { now_ += minutes; }

  Storage storage_;
  std::unique_ptr<StandinService> service_;
  // A fixed starting instant makes every run see the same times.
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::from_time_t(1364644800);
  std::string cookie_, key_, accountId_;
};

TEST_F(StandinExpiry, SessionsEndOnceIdleForLongerThanTheLimit) {
  Login();
  struct Step {
    int minutesLater;
    bool open;
  };
  // Each use counts the idle time anew; once ended, a session stays ended.
  const Step steps[] = {{29, true}, {30, true}, {31, false}, {0, false}};
  for (const Step& step : steps) {
    Pass(std::chrono::minutes(step.minutesLater));
    EXPECT_EQ(Rpc("Zelmobase.getRegistryData", Json::object()).contains("result"), step.open)
        << step.minutesLater;
  }
  // A new login after expiry opens a fresh, working session.
  Login();
  EXPECT_TRUE(Rpc("Zelmobase.getRegistryData", Json::object()).contains("result"));
}

TEST_F(StandinExpiry, UploadsNoContactUsedWithinTheirLifetimeAreDropped) {
  Login();
  const std::string container =
      Rpc("Zelmobase_Container.getContainer", Json{{"application", "Addressbook"},
                                                   {"containerType", "personal"},
                                                   {"owner", accountId_}})["result"][0]["id"];
  const std::string early = Upload();
  // Timeline: the early upload is made at minute 0 and the late one at minute 25. The call at
  // minute 50 keeps the session alive after 25 idle minutes. At minute 61 the early upload is 61
  // minutes old, past the one-hour lifetime, while the late one is 36 minutes old.
  Pass(std::chrono::minutes(25));
  const std::string late = Upload();
  Pass(std::chrono::minutes(25));
  Rpc("Zelmobase.getRegistryData", Json::object());  // keeps the session open
  Pass(std::chrono::minutes(11));
  const std::pair<std::string, bool> cases[] = {{early, false}, {late, true}};
  for (const auto& [upload, kept] : cases) {
    const Json record = {{"container_id", {{"id", container}}},
                         {"n_family", "Bild"},
                         {"n_given", upload},
                         {"org_name", ""},
                         {"jpegphoto", "index.php?location=tempFile&id=" + upload}};
    const Json answer =
        Rpc("Addressbook.saveContact", Json{{"recordData", record}, {"duplicateCheck", false}});
    // Saving a contact that points to a dropped upload fails, while the upload still within its
    // lifetime is accepted.
    EXPECT_EQ(answer.contains("result"), kept) << answer;
  }
}

}  // namespace
}  // namespace zelmo_standin
