// The kinds of answer a server or the network can give, and the failures that must never pass
// for a stored record.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/result_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/zelmo/loopback_socket.h"
#ifdef _WIN32
#include "tests/zelmo/linux_companion.h"
#endif
#include "tests/zelmo/scripted_peer.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen {
namespace {

using test::HttpAnswer;
using test::ScopedEnv;
using test::TPeerStep;
using test::TScriptedPeer;

const TZ20RpcOptions kShortWait{std::chrono::milliseconds(1000)};
// An HTTP/1.1 answer that leaves the connection open.
const std::string kKeptAnswer = HttpAnswer(R"({"result":1,"id":999})", "", "HTTP/1.1 200 OK");

struct TAnswerCase {
  const char* name;
  std::string raw;
  std::string result;
};

TEST(TZ20RpcAnswers, EveryWayOfFramingTheBodyIsReadWhole) {
  const std::string big(3 * 1024 * 1024, 'x');
  const std::vector<TAnswerCase> cases = {
      {"length", HttpAnswer(R"({"result":"ok","id":999})"), "ok"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\n{\"res\r\n"
       "d\r\nult\":\"chunks\"\r\n"
       "A\r\n,\"id\":999}\r\n"
       "0\r\n\r\n",
       "chunks"},
      {"until close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n{\"result\":\"closed\"}",
       "closed"},
      {"interim 100 first",
       "HTTP/1.1 100 Continue\r\n\r\n" +
           HttpAnswer(R"({"result":"after100","id":999})", "", "HTTP/1.1 200 OK"),
       "after100"},
      {"line breaks around the object", HttpAnswer("\r\n{\"result\":7}\r\n"), "7"},
      {"large", HttpAnswer(R"({"result":")" + big + R"(","id":999})"), big},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    // Wine's WinHTTP takes the blank line after an interim answer for the next status line.
    if (test::RunningUnderWine() && std::string(c.name) == "interim 100 first")
      continue;
#endif
    TScriptedPeer peer({TPeerStep::Answer(c.raw)});
    TZ20Rpc rpc(peer.Url(), kShortWait);
    const Result<std::string> result = rpc.Call("Tasks.saveTask", "{}");
    EXPECT_EQ(test::FailureText(result), "") << c.name;
    EXPECT_EQ(result.value_or(""), c.result) << c.name;
  }
}

// The time-out limits each wait, not the whole exchange: an answer that keeps coming, slower
// than the time-out in total (though within the call's deadline), arrives whole.
TEST(TZ20RpcAnswers, AnAnswerThatKeepsMovingIsNeverCut) {
  const std::string body = R"({"result":")" + std::string(200, 'z') + R"(","id":999})";
  TScriptedPeer peer({TPeerStep::Trickle(HttpAnswer(body), 8, std::chrono::milliseconds(400))});
  TZ20Rpc rpc(peer.Url(), kShortWait);
  const Result<std::string> result = rpc.Call("x", "{}");
  EXPECT_EQ(test::FailureText(result), "");
  EXPECT_EQ(result.value_or(""), std::string(200, 'z'));
}

// All calls of one object share a connection that the server keeps open, and the client closes
// it when the object goes. Creating and destroying sends nothing.
TEST(TZ20RpcAnswers, CallsShareOneKeptConnection) {
  TScriptedPeer peer({TPeerStep::KeepOpen(kKeptAnswer)});
  { TZ20Rpc unused(peer.Url(), kShortWait); }
  {
    TZ20Rpc rpc(peer.Url(), kShortWait);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(rpc.Call("x", "{}").value_or(""), "1");
  }
  // The peer notices the close on its own thread; wait for it, boundedly.
  for (int i = 0; i < 100 && peer.ClosedByClient() < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_EQ(peer.Requests().size(), 3u);
#ifdef _WIN32
  // Wine's WinHTTP closes a pooled connection only when its idle time is up, not with the session.
  if (test::RunningUnderWine())
    return;
#endif
  EXPECT_EQ(peer.ClosedByClient(), 1);
}

// How a kept connection may end, and what the next call does: a request goes out again on a new
// connection only when it certainly did not reach the server; once it may have, the call fails.
TEST(TZ20RpcAnswers, ACallOnADeadKeptConnectionIsSentAgainOnlyWhenItCannotHaveArrived) {
  struct TCase {
    const char* name;
    std::vector<TPeerStep> script;
    bool secondOk;
    int connections;  // 0: not counted (a new one may be opened and given up before a byte)
  };
  const std::vector<TCase> cases = {
      // Closed before the next request: it is sent on a new connection.
      {"closed after the answer", {TPeerStep::Answer(kKeptAnswer)}, true, 2},
      {"answered with Connection: close",
       {TPeerStep::KeepOpen(
           HttpAnswer(R"({"result":1,"id":999})", "Connection: close\r\n", "HTTP/1.1 200 OK"))},
       true,
       2},
      // The whole request arrived and nothing came back: the server may have carried it out.
      {"cut after the request arrived",
       {TPeerStep::KeepOpen(kKeptAnswer), TPeerStep::Drop(), TPeerStep::Answer(kKeptAnswer)},
       false,
       0},
  };
  for (const TCase& c : cases) {
    TScriptedPeer peer(c.script);
    TZ20Rpc rpc(peer.Url(), kShortWait);
    EXPECT_EQ(rpc.Call("x", "{}").value_or(""), "1") << c.name;
    // Lets the close reach the client, as between two entries.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Result<std::string> second = rpc.Call("x", "{}");
    EXPECT_EQ(second.value_or(""), c.secondOk ? "1" : "") << c.name;
    if (!c.secondOk) {
      EXPECT_NE(test::FailureText(second).find("ERROR: "), std::string::npos) << c.name;
    }
    if (c.connections > 0) {
      EXPECT_EQ(peer.Connections(), c.connections) << c.name;
    }
    EXPECT_EQ(peer.Requests().size(), 2u) << c.name;
  }
}

// A login, the registry, a container query and a logout change nothing on the server: when the
// kept connection breaks under one of them before any answer came, it goes out once more on a new
// connection. A save in the same place fails (above).
TEST(TZ20RpcAnswers, ACallThatChangesNothingIsSentAgainWhenTheKeptConnectionBreaks) {
  const std::string loginOk =
      R"({"result":{"success":true,"jsonKey":"key-1","account":{"accountId":"a1",)"
      R"("contact_id":"c1"}},"id":999})";
  struct TCase {
    const char* name;
    std::function<std::string(TZ20Rpc&)> call;  // empty: the call succeeded, else why not
    std::string answer;
  };
  const std::vector<TCase> cases = {
      {"login", [](TZ20Rpc& rpc) { return test::FailureText(rpc.Login("anna", "pw")); }, loginOk},
      {"registry",
       [](TZ20Rpc& rpc) {
         const Result<TZ20RpcVersion> version = rpc.GetRegistryData();
         if (!version)
           return version.text();
         return version->packageString == "p1" ? std::string()
                                               : "package " + version->packageString;
       },
       R"({"result":{"version":{"packageString":"p1"}},"id":999})"},
      {"container query",
       [](TZ20Rpc& rpc) {
         const Result<std::string> list = rpc.GetContainer("Tasks", "personal", "a1");
         return list ? (*list == "[]" ? std::string() : *list) : list.text();
       },
       R"({"result":[],"id":999})"},
      {"logout", [](TZ20Rpc& rpc) { return test::FailureText(rpc.Logout()); },
       R"({"result":{"success":true},"id":999})"},
  };
  for (const TCase& c : cases) {
    // The server reads the request and closes the kept connection without a byte.
    TScriptedPeer peer({TPeerStep::KeepOpen(kKeptAnswer), TPeerStep::Drop(),
                        TPeerStep::Answer(HttpAnswer(c.answer, "", "HTTP/1.1 200 OK"))});
    TZ20Rpc rpc(peer.Url(), kShortWait);
    EXPECT_EQ(rpc.Call("x", "{}").value_or(""), "1") << c.name;
    EXPECT_EQ(c.call(rpc), "") << c.name;
    EXPECT_EQ(peer.Connections(), 2) << c.name;
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u) << c.name;
    EXPECT_EQ(requests[2].raw, requests[1].raw) << c.name;
  }
}

// A server that closes the connection right after each answer without saying so: the next
// request races the close. No login, query or logout fails for it.
TEST(TZ20RpcAnswers, ASilentCloseAfterEachAnswerFailsNoSafeCall) {
  const std::string loginOk =
      HttpAnswer(R"({"result":{"success":true,"jsonKey":"key-1","account":{"accountId":"a1",)"
                 R"("contact_id":"c1"}},"id":999})",
                 "", "HTTP/1.1 200 OK");
  std::vector<TPeerStep> script;
  constexpr int kRounds = 10;
  for (int i = 0; i < kRounds; ++i) {
    script.push_back(TPeerStep::Answer(loginOk));
    script.push_back(
        TPeerStep::Answer(HttpAnswer(R"({"result":[],"id":999})", "", "HTTP/1.1 200 OK")));
    script.push_back(TPeerStep::Answer(
        HttpAnswer(R"({"result":{"success":true},"id":999})", "", "HTTP/1.1 200 OK")));
  }
  TScriptedPeer peer(script);
  TZ20Rpc rpc(peer.Url(), kShortWait);
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(test::FailureText(rpc.Login("anna", "pw")), "") << i;
    const Result<std::string> list = rpc.GetContainer("Tasks", "personal", "a1");
    EXPECT_EQ(list.ok() ? *list : list.text(), "[]") << i;
    EXPECT_EQ(test::FailureText(rpc.Logout()), "") << i;
  }
  EXPECT_EQ(peer.Requests().size(), 3u * kRounds);
}

// A second answer that no request asked for, on a kept connection: the next call never reads it
// as its own. The connection is closed and the call goes out on a new one.
TEST(TZ20RpcAnswers, AStrayAnswerIsNeverTakenForTheNextCallsOwn) {
#ifdef _WIN32
  // WinHTTP keeps its pool of connections to itself: nothing can look at a kept one before the
  // next request goes out on it, and it reads the stray answer as that request's.
  GTEST_SKIP() << "WinHTTP reads bytes waiting on a kept connection as the next answer";
#endif
  const std::string stray =
      HttpAnswer(R"({"result":{"id":"stray"},"id":999})", "", "HTTP/1.1 200 OK");
  const std::string saved = HttpAnswer(R"({"result":{"id":"t2"},"id":999})", "", "HTTP/1.1 200 OK");
  struct TCase {
    const char* name;
    TPeerStep first;
  };
  const std::vector<TCase> cases = {
      {"late", TPeerStep::Stray(kKeptAnswer, std::chrono::milliseconds(50), stray)},
      {"right behind the first", TPeerStep::KeepOpen(kKeptAnswer + stray)},
  };
  for (const TCase& c : cases) {
    TScriptedPeer peer({c.first, TPeerStep::KeepOpen(saved)});
    TZ20Rpc rpc(peer.Url(), kShortWait);
    EXPECT_EQ(rpc.Call("x", "{}").value_or(""), "1") << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Result<std::string> saved = rpc.SaveTask(R"({"summary":"s"})");
    EXPECT_EQ(saved.ok() ? *saved : saved.text(), R"({"id":"t2"})") << c.name;
    EXPECT_EQ(peer.Connections(), 2) << c.name;
    EXPECT_EQ(peer.Requests().size(), 2u) << c.name;
  }
}

// An answer that names another request id is not ours, whatever it says.
TEST(TZ20RpcAnswers, AnAnswerWithAnotherRequestIdIsNotUsed) {
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"result":{"id":"t9"},"id":1000})"))});
  TZ20Rpc rpc(peer.Url(), kShortWait);
  const Result<std::string> saved = rpc.SaveTask(R"({"summary":"s"})");
  EXPECT_EQ(test::FailureKind(saved), ErrorKind::NoAnswer);
  EXPECT_EQ(test::FailureText(saved),
            "ERROR: The server's answer carries the id of another request; it is not used");
}

// An answer that keeps moving but never ends stops the call after the time-out's multiple.
TEST(TZ20RpcAnswers, AnAnswerTricklingOnForEverEndsWithATimeOut) {
  const std::string body = R"({"result":")" + std::string(400, 'z') + R"(","id":999})";
  TScriptedPeer peer({TPeerStep::Trickle(HttpAnswer(body), 60, std::chrono::milliseconds(100))});
  TZ20Rpc rpc(peer.Url(), TZ20RpcOptions{std::chrono::milliseconds(600)});
  const Result<std::string> result = rpc.Call("x", "{}");
  EXPECT_EQ(test::FailureKind(result), ErrorKind::NoAnswer);
  EXPECT_NE(test::FailureText(result).find("did not finish its answer within 2400 ms"),
            std::string::npos)
      << test::FailureText(result);
}

TEST(TZ20RpcAnswers, AddressSchemeIgnoresLetterCase) {
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"result":1,"id":999})"))});
  TZ20Rpc rpc(peer.Url("127.0.0.1", "/json.php", "HtTp"));
  const Result<std::string> result = rpc.Call("x", "{}");
  EXPECT_EQ(test::FailureText(result), "");
  EXPECT_EQ(result.value_or(""), "1");
}

// A port on which nothing listens: bound but never listening, so no one else takes it meanwhile.
class TDeadPort {
 public:
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(socket_.Port()) + "/json.php";
  }

 private:
  test::TSocket socket_ = test::TSocket::Loopback(false);
};

// An empty file of its own, for an upload.
class TUploadFile {
 public:
  TUploadFile() { test::WriteFile(path_, ""); }
  const std::string& path() const { return path_; }

 private:
  test::TempFolder folder_{"ravlen-upload"};
  std::string path_ = folder_ / "upload.jpg";
};

struct TFailureCase {
  const char* name;
  TPeerStep step;
  std::string says;  // part of the description after "ERROR: "
};

// A failed exchange must be told apart from a stored record: a failure whose text is an
// "ERROR: " with what failed and why, for Call and for the upload alike.
TEST(TZ20RpcAnswers, TransportFailuresAreReportedAsErrors) {
#ifdef _WIN32
  // WinHTTP gives the same error for no answer at all and for one that is not HTTP.
  const std::string noAnswer = "broke off before an HTTP answer, or the answer is not HTTP";
  const std::string notHttp = noAnswer;
#else
  const std::string noAnswer = "broke off";
  const std::string notHttp = "is not HTTP";
#endif
  const std::vector<TFailureCase> cases = {
      {"dropped without answer", TPeerStep::Drop(), noAnswer},
      {"body cut short",
       TPeerStep::Answer("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n{\"result\":"),
       "broke off"},
      {"no answer in time", TPeerStep::Hold(),
       "did not answer within 1 second (no data moved for 1 second)"},
      {"not HTTP", TPeerStep::Answer("hello there\r\n\r\n"), notHttp},
  };
  for (const auto& c : cases) {
    TScriptedPeer peer({c.step});
    TZ20Rpc rpc(peer.Url(), kShortWait);
    const Result<std::string> saved = rpc.SaveContact("{}", true);
    const std::string error = test::FailureText(saved);
    EXPECT_EQ(test::FailureKind(saved), ErrorKind::NoAnswer) << c.name;
    EXPECT_EQ(error.rfind("ERROR: ", 0), 0u) << c.name << ": " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    // The transport's own reason follows in brackets.
    EXPECT_EQ(error.back(), ')') << c.name << ": " << error;
    const Result<std::string> login = rpc.Login("anna", "pw");
    EXPECT_FALSE(login.ok()) << c.name;
    EXPECT_EQ(test::FailureText(login).rfind("ERROR: ", 0), 0u) << c.name;
  }
}

TEST(TZ20RpcAnswers, NoServerAndBadAddressesAreReported) {
  TDeadPort dead;
  TScriptedPeer live({TPeerStep::Answer(HttpAnswer(R"({"result":true,"id":999})"))});
  const std::string deadProxy =
      "http://user:pw@" + dead.Url().substr(7, dead.Url().find('/', 7) - 7);
  const std::string throughProxy = "ERROR: No connection through the proxy server " +
                                   deadProxy.substr(15) + " (set by the proxy settings";
  struct TAddressCase {
    std::string url;
    std::optional<std::string> proxy;  // http_proxy for http, https_proxy for https
    std::optional<std::string> noProxy;
    std::string start;
  };
  const std::vector<TAddressCase> cases = {
      {dead.Url(), {}, {}, "ERROR: No connection to the server 127.0.0.1:"},
      {"ftp://127.0.0.1/json.php", {}, {}, "ERROR: The server address is not a valid"},
      {"file:///etc/passwd", {}, {}, "ERROR: The server address is not a valid"},
      {"http://", {}, {}, "ERROR: The server address is not a valid"},
#ifndef _WIN32
      // libcurl takes the proxy from the environment. The proxy is named, never its password,
      // and never the server it did not reach.
      {live.Url(), deadProxy, {}, throughProxy},
      {live.Url("localhost", "/json.php", "https"), deadProxy, {}, throughProxy},
      {dead.Url(), deadProxy, "example.org, 127.0.0.1", "ERROR: No connection to the server"},
#endif
  };
  for (const auto& c : cases) {
    const bool https = c.url.starts_with("https");
    ScopedEnv proxy(https ? "https_proxy" : "http_proxy", c.proxy);
    ScopedEnv noProxy("no_proxy", c.noProxy);
    ScopedEnv all("all_proxy", std::nullopt);
    TZ20Rpc rpc(c.url, kShortWait);
    const Status logout = rpc.Logout();
    const std::string error = test::FailureText(logout);
    EXPECT_FALSE(logout.ok()) << c.url;
    EXPECT_EQ(error.rfind(c.start, 0), 0u) << c.url << ": " << error;
    EXPECT_EQ(error.find("pw@"), std::string::npos) << error;
  }
  EXPECT_EQ(live.Connections(), 0);
}

TEST(TZ20RpcAnswers, UploadReportsTransportFailuresToo) {
  TDeadPort dead;
  TZ20Rpc rpc(dead.Url(), kShortWait);
  TUploadFile file;
  const std::string error = test::FailureText(rpc.UploadTempFile(file.path()));
  EXPECT_EQ(error.rfind("ERROR: No connection", 0), 0u) << error;
}

TEST(TZ20RpcAnswers, CredentialsInTheAddressStayOutOfErrors) {
  TDeadPort dead;
  const std::string url = dead.Url();
  const std::string withUser = "http://gate-user:Top%53ecret@" + url.substr(7);
  TZ20Rpc rpc(withUser, kShortWait);
  const std::string error = test::FailureText(rpc.Logout());
  ASSERT_EQ(error.rfind("ERROR: ", 0), 0u);
  for (const char* secret : {"Top%53ecret", "TopSecret", "gate-user"}) {
    EXPECT_EQ(error.find(secret), std::string::npos) << error;
  }
}

// The import run must tell a record the server refused from one that got no answer at all.
TEST(TZ20RpcAnswers, TheKindOfAFailureTellsRefusedFromNoAnswer) {
  struct TKindCase {
    const char* name;
    std::string raw;
    std::optional<ErrorKind> kind;  // nullopt: the call succeeds
    std::string failure;            // all of it, or its start when it ends with "..."
  };
  const std::string page = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>" +
                           std::string(2000, 'x') + "</body></html>";
  const std::string longError =
      R"({"error":{"code":-32000,"message":")" + std::string(20000, 'm') + R"("},"id":999})";
  const std::vector<TKindCase> cases = {
      {"result", HttpAnswer(R"({"result":{"id":"1"},"id":999})"), std::nullopt, ""},
      {"error answer", HttpAnswer(R"({"error":{"code":-32000,"message":"m"},"id":999})"),
       ErrorKind::Refused, R"({"error":{"code":-32000,"message":"m"},"id":999})"},
      // Whatever the status: the main window shows its message.
      {"error answer with status 500",
       HttpAnswer(R"({"error":{"message":"m"},"id":999})", "", "HTTP/1.0 500 Oops"),
       ErrorKind::Refused, R"({"error":{"message":"m"},"id":999})"},
      {"HTML page", HttpAnswer("<html>Internal Server Error</html>", "", "HTTP/1.0 500 Oops"),
       ErrorKind::NoAnswer,
       "ERROR: The server answered with HTTP status 500 (Internal Server Error): Internal Server "
       "Error"},
      // A page that a server sends with status 200 is the server's own answer, kept as it is.
      {"HTML page with status 200", HttpAnswer("<html>Wartung</html>"), ErrorKind::Refused,
       "<html>Wartung</html>"},
      {"proxy page", HttpAnswer(page, "", "HTTP/1.0 502 Bad Gateway"), ErrorKind::NoAnswer,
       "ERROR: The server answered with HTTP status 502 (Bad Gateway): 502 Bad Gateway " +
           std::string(300 - 16, 'x') + "..."},
      {"body too large for the server", HttpAnswer("", "", "HTTP/1.0 413 Payload Too Large"),
       ErrorKind::NoAnswer, "ERROR: The server answered with HTTP status 413 (Payload Too Large)"},
      {"status without a known reason", HttpAnswer("Nope", "", "HTTP/1.0 418 Teapot"),
       ErrorKind::NoAnswer, "ERROR: The server answered with HTTP status 418: Nope"},
      {"empty body", HttpAnswer(""), ErrorKind::NoAnswer, "ERROR: The server responded nothing!"},
      // Cut, so that an error box stays readable.
      {"long answer", HttpAnswer(longError), ErrorKind::Refused,
       longError.substr(0, 8192) + "... (cut; the answer has " + std::to_string(longError.size()) +
           " bytes)"},
  };
  for (const auto& c : cases) {
    TScriptedPeer peer({TPeerStep::Answer(c.raw)});
    TZ20Rpc rpc(peer.Url(), kShortWait);
    const Result<std::string> saved = rpc.SaveTask("{}");
    EXPECT_EQ(test::FailureKind(saved), c.kind) << c.name;
    EXPECT_EQ(test::FailureText(saved), c.failure) << c.name;
  }

  // The upload says the status too.
  {
    TScriptedPeer peer({TPeerStep::Answer(HttpAnswer("", "", "HTTP/1.0 413 Payload Too Large"))});
    TZ20Rpc rpc(peer.Url(), kShortWait);
    TUploadFile file;
    const Result<TZ20RpcUpload> upload = rpc.UploadTempFile(file.path());
    EXPECT_EQ(test::FailureKind(upload), ErrorKind::NoAnswer);
    EXPECT_EQ(test::FailureText(upload),
              "ERROR: The server answered with HTTP status 413 (Payload Too Large)");
    EXPECT_EQ(upload.failure().code, 413);
  }

  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"status":"success"})"))});
  TZ20Rpc rpc(peer.Url(), kShortWait);
  const Result<TZ20RpcUpload> upload = rpc.UploadTempFile("/nonexistent/ravlen-picture.jpg");
  EXPECT_EQ(test::FailureKind(upload), ErrorKind::File) << test::FailureText(upload);
  EXPECT_EQ(peer.Connections(), 0);
}

// A server cannot make the client hold any amount of memory: an answer beyond the limit is not
// read on, however it is framed, and the error names the limit.
TEST(TZ20RpcAnswers, AnAnswerBeyondTheLimitIsNotRead) {
  TZ20RpcOptions options = kShortWait;
  options.maxAnswerBytes = 1 << 20;
  const std::string fits = R"({"result":")" + std::string((1 << 20) - 13, 'x') + R"("})";
  const std::string tooLarge = fits + " ";
  ASSERT_EQ(fits.size(), size_t{1} << 20);
  struct TLimitCase {
    const char* name;
    std::string raw;
    bool read;
  };
  const std::vector<TLimitCase> cases = {
      {"exactly the limit", HttpAnswer(fits), true},
      {"length beyond the limit", HttpAnswer(tooLarge), false},
      {"until close", "HTTP/1.0 200 OK\r\n\r\n" + tooLarge, false},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" + fits +
           "\r\n1\r\n \r\n0\r\n\r\n",
       false},
  };
  for (const auto& c : cases) {
    TScriptedPeer peer({TPeerStep::Answer(c.raw)});
    TZ20Rpc rpc(peer.Url(), options);
    const Result<std::string> result = rpc.Call("x", "{}");
    const std::string error = test::FailureText(result);
    EXPECT_EQ(result.value_or("").size(), c.read ? fits.size() - 13 : 0u) << c.name;
    if (c.read) {
      EXPECT_EQ(test::FailureKind(result), std::nullopt) << c.name;
      continue;
    }
    EXPECT_EQ(test::FailureKind(result), ErrorKind::NoAnswer) << c.name;
    EXPECT_EQ(error.rfind("ERROR: The answer of the server 127.0.0.1:", 0), 0u)
        << c.name << ": " << error;
    EXPECT_NE(error.find(" is larger than 1 MiB"), std::string::npos) << c.name << ": " << error;
  }
}

// The stop button cuts a call that would otherwise wait for the whole time-out, whatever it waits
// for; later calls fail at once until the client is re-armed.
TEST(TZ20RpcAnswers, CancelCutsAWaitingCallFromAnotherThread) {
  struct TPhaseCase {
    const char* name;
    std::string scheme;
    // Whether the server has got as far as the phase under test.
    bool (*reached)(const TScriptedPeer&);
    // The call once re-armed: with this time-out, its result and kind.
    std::chrono::milliseconds timeoutOnceRearmed;
    std::string resultOnceRearmed;
    std::optional<ErrorKind> kindOnceRearmed;
  };
  const std::vector<TPhaseCase> cases = {
      {"waiting for the answer", "http",
       [](const TScriptedPeer& peer) { return !peer.Requests().empty(); }, std::chrono::seconds(10),
       "3", std::nullopt},
      // A plain peer never answers the client's TLS greeting (nor, later, its request).
      {"in the TLS handshake", "https",
       [](const TScriptedPeer& peer) { return peer.Connections() > 0; },
       std::chrono::milliseconds(200), "", ErrorKind::NoAnswer},
  };
  for (const auto& c : cases) {
    TScriptedPeer peer(
        {TPeerStep::Hold(), TPeerStep::Answer(HttpAnswer(R"({"result":3,"id":999})"))});
    TZ20Rpc rpc(peer.Url("127.0.0.1", "/json.php", c.scheme), {std::chrono::seconds(60)});
    std::thread stopper([&] {
      while (!c.reached(peer)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      rpc.Cancel();
    });
    const Result<std::string> cut = rpc.Call("x", "{}");
    stopper.join();
    EXPECT_EQ(test::FailureKind(cut), ErrorKind::Cancelled)
        << c.name << ": " << test::FailureText(cut);
    EXPECT_EQ(test::FailureText(cut), "ERROR: The request was cancelled") << c.name;

    EXPECT_EQ(test::FailureKind(rpc.Call("x", "{}")), ErrorKind::Cancelled) << c.name;
    EXPECT_EQ(test::FailureKind(rpc.UploadTempFile("/nonexistent/ravlen-picture.jpg")),
              ErrorKind::File)
        << c.name;
    EXPECT_EQ(peer.Connections(), 1) << c.name;
#ifdef _WIN32
    // Wine's WinHTTP lets go of a closed request, but its socket waits on to the time-out, so
    // this single-threaded peer stays busy with it. Windows closes the connection at once.
    if (test::RunningUnderWine())
      continue;
#endif

    rpc.Rearm();
    rpc.SetTimeout(c.timeoutOnceRearmed);
    const Result<std::string> rearmed = rpc.Call("x", "{}");
    EXPECT_EQ(rearmed.value_or(""), c.resultOnceRearmed) << c.name;
    EXPECT_EQ(test::FailureKind(rearmed), c.kindOnceRearmed)
        << c.name << ": " << test::FailureText(rearmed);
    EXPECT_EQ(peer.Connections(), 2) << c.name;
  }
}

// A stop that comes before any call, or between calls, holds the next call; once re-armed, the
// client works as before.
TEST(TZ20RpcAnswers, CancelBetweenCallsHoldsTheNextOneUntilRearmed) {
  TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(R"({"result":4,"id":999})"))});
  TZ20Rpc rpc(peer.Url(), kShortWait);
  for (int round = 0; round < 2; ++round) {
    rpc.Cancel();
    EXPECT_EQ(test::FailureKind(rpc.Call("x", "{}")), ErrorKind::Cancelled) << round;
    rpc.Rearm();
    const Result<std::string> result = rpc.Call("x", "{}");
    EXPECT_EQ(test::FailureText(result), "") << round;
    EXPECT_EQ(result.value_or(""), "4") << round;
  }
  EXPECT_EQ(peer.Connections(), 2);
}

TEST(TZ20RpcAnswers, TheObjectStaysUsableAfterAFailure) {
  TScriptedPeer peer(
      {TPeerStep::Drop(), TPeerStep::Answer(HttpAnswer(R"({"result":2,"id":999})"))});
  TZ20Rpc rpc(peer.Url(), kShortWait);
  EXPECT_FALSE(rpc.Call("x", "{}").ok());
  const Result<std::string> result = rpc.Call("x", "{}");
  EXPECT_EQ(test::FailureText(result), "");
  EXPECT_EQ(result.value_or(""), "2");
}

}  // namespace
}  // namespace ravlen
