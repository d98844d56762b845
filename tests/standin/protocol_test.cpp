// Sessions, the JSON-RPC envelope and the container methods, against a stand-in serving on a
// loopback port inside this process.
#include <gtest/gtest.h>

#include <cctype>

#include "support/in_process_standin.h"
#include "support/standin_client.h"

namespace standin_test {
namespace {

// One server runs for the whole suite, so sessions and saved records built up by one test are
// still there for the next. For that reason every test opens its own logins and compares record
// counts only relative to a count taken earlier.
class StandinProtocol : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Each user is given as name, password and display name joined by colons. Anna's password
    // holds a quote and a backslash so that JSON escaping on the way in gets tested.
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
  // The body is written out by hand so that the exact bytes the client sends get checked; the id
  // 999 must come back unchanged.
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
  // The key has to be at least 16 characters long.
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
  ASSERT_TRUE(client.Login());
  // Two logins give different cookies and different keys, never a shared session.
  EXPECT_NE(other.cookie, client.cookie);
  EXPECT_NE(other.jsonKey, client.jsonKey);
}

TEST_F(StandinProtocol, PasswordsWithQuotesAndBackslashesWork) {
  StandinClient client(server_->port());
  EXPECT_TRUE(client.Login("anna", "An\"na\\pw"));
}

TEST_F(StandinProtocol, WrongNameOrPasswordIsAnAnswerWithoutSession) {
  // A wrong password, a password or user name that differs only in case, an empty one, and an
  // unknown user all fail. Names and passwords are therefore compared exactly.
  const std::pair<std::string, std::string> cases[] = {{"demo", "wrong"}, {"demo", "Demo"},
                                                       {"demo", ""},      {"nobody", "demo"},
                                                       {"", ""},          {"Demo", "demo"}};
  for (const auto& [user, password] : cases) {
    StandinClient client(server_->port());
    // The request is built as Json and then dumped, so the library takes care of escaping.
    const HttpAnswer answer = client.Post(
        "/index.php", Json{{"jsonrpc", "2.0"},
                           {"method", "Zelmobase.login"},
                           {"params", Params({{"username", user}, {"password", password}})},
                           {"id", 999}}
                          .dump());
    const Json parsed = Json::parse(answer.body);
    // A failed login is a normal result with success false, not a JSON-RPC error, and it sets no
    // cookie.
    EXPECT_EQ(parsed["result"]["success"], false) << user;
    EXPECT_TRUE(parsed["result"]["errorMessage"].is_string()) << user;
    EXPECT_EQ(answer.setCookie, "") << user;
  }
}

TEST_F(StandinProtocol, EveryOtherMethodNeedsCookieAndKeyOfOneSession) {
  StandinClient a(server_->port()), b(server_->port());
  ASSERT_TRUE(a.Login());
  ASSERT_TRUE(b.Login());
  // Getting a writable container first means saveTask would succeed if the credentials were good,
  // so each refusal below comes from authorisation alone.
  const std::string container = a.WritableContainer("Tasks");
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
  // A count taken before the calls, so any record saved by a refused call would show up.
  const auto before = server_->DumpRecords().size();
  for (const Case& c : cases) {
    StandinClient client(server_->port());
    client.cookie = c.cookie;
    client.jsonKey = c.key;
    for (const char* method : {"Tasks.saveTask", "Zelmobase.getRegistryData",
                               "Zelmobase_Container.getContainer", "Zelmobase.logout"}) {
      const Json answer =
          client.Call(method, std::string(method) == "Tasks.saveTask" ? save : Json::object());
      EXPECT_EQ(answer["error"]["message"], "Not Authorised") << c.what << " " << method;
      EXPECT_FALSE(answer.contains("result")) << c.what << " " << method;
    }
  }
  // No refused call stored a record.
  EXPECT_EQ(server_->DumpRecords().size(), before);
  // Both sessions still work.
  EXPECT_NO_THROW(a.Result("Tasks.saveTask", save));
  EXPECT_NO_THROW(b.Result("Zelmobase.getRegistryData", Json::object()));
}

// After logout the session's cookie and key are dead, so even a second logout is refused, while
// the other session goes on working.
TEST_F(StandinProtocol, LogoutEndsOnlyItsSession) {
  StandinClient a(server_->port()), b(server_->port());
  ASSERT_TRUE(a.Login());
  ASSERT_TRUE(b.Login());
  EXPECT_EQ(a.Result("Zelmobase.logout", Json::object())["success"], true);
  EXPECT_EQ(a.Call("Zelmobase.getRegistryData", Json::object())["error"]["message"],
            "Not Authorised");
  EXPECT_EQ(a.Call("Zelmobase.logout", Json::object())["error"]["message"], "Not Authorised");
  EXPECT_NO_THROW(b.Result("Zelmobase.getRegistryData", Json::object()));
}

TEST_F(StandinProtocol, RegistryDataReportsTheRelease) {
  StandinClient client(server_->port());
  ASSERT_TRUE(client.Login());
  const Json version = client.Result("Zelmobase.getRegistryData", Json::object())["version"];
  // The package string is the value given to --release at start-up.
  EXPECT_EQ(version["packageString"], "2014.09.2");
  for (const char* member : {"buildType", "codeName", "releaseTime", "filesHash"}) {
    EXPECT_TRUE(version[member].is_string()) << member;
  }
}

// The codes are the standard JSON-RPC ones: -32700 parse error, -32600 invalid request, -32601
// method not found, -32602 invalid params. The id comes back as null when the body cannot be
// parsed or is not an object, and is echoed otherwise.
TEST_F(StandinProtocol, EnvelopeErrorsHaveTheirJsonRpcCodes) {
  StandinClient client(server_->port());
  ASSERT_TRUE(client.Login());
  struct Case {
    std::string body;
    int code;
    Json id;
  };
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
  };
  for (const Case& c : cases) {
    const HttpAnswer answer = client.Post("/index.php", c.body);
    ASSERT_TRUE(answer.ok) << c.body;
    const Json parsed = Json::parse(answer.body);
    EXPECT_EQ(parsed["error"]["code"], c.code) << c.body;
    EXPECT_TRUE(parsed["error"]["message"].is_string()) << c.body;
    EXPECT_EQ(parsed["id"], c.id) << c.body;
  }
}

// The unescaped quote before s3cr3t makes the body invalid JSON, and the error answer must not
// echo any part of what was sent.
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
  const HttpAnswer other = client.Post("/other.php", R"({"method":"Zelmobase.logout"})");
  // A path other than /index.php gives a plain HTTP 404 and no JSON-RPC answer.
  EXPECT_EQ(other.status, 404);
  // The session survived: the request above never reached the server's methods.
  EXPECT_NO_THROW(client.Result("Zelmobase.getRegistryData", Json::object()));
}

// is_deleted only has to be present, in any type, while addGrant must be a real boolean.
bool HasRequiredMembers(const Json& c) {
  return c["id"].is_string() && c["name"].is_string() && c["type"].is_string() &&
         c.contains("is_deleted") && c["account_grants"]["addGrant"].is_boolean();
}

// Checked for each of the three applications. Personal containers are looked up by the account's
// own id, and the first one is writable and not deleted. The shared list ("owner" given as the
// string "false") must hold at least one writable, one read-only and one deleted container.
TEST_F(StandinProtocol, EachAccountStartsWithPersonalSharedReadOnlyAndDeletedContainers) {
  StandinClient client(server_->port());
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
    EXPECT_EQ(personal[0]["account_grants"]["addGrant"], true);
    EXPECT_EQ(personal[0]["is_deleted"], 0);

    const Json shared = client.Result(
        "Zelmobase_Container.getContainer",
        Params({{"application", application}, {"containerType", "shared"}, {"owner", "false"}}));
    int writable = 0, readOnly = 0, deleted = 0;
    for (const Json& c : shared) {
      EXPECT_TRUE(HasRequiredMembers(c)) << c;
      EXPECT_EQ(c["type"], "shared");
      // A deleted container counts as deleted whatever its grant; the other two counts take only
      // containers that are not deleted.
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
  // Asking for another account's personal containers gives an empty array, not an error.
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
  // A quote, a backslash and a non-ASCII letter test whether the name round-trips through JSON
  // unchanged.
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
  // Refused: an empty name, a name of spaces only, an unknown application, an unknown container
  // type, and no name at all. Each answer carries an error message string.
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
