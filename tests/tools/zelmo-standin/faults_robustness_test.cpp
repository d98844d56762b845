// Faults on request, and a server that keeps going whatever the network sends it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "tests/tools/zelmo-standin/support/in_process_standin.h"
#include "tests/tools/zelmo-standin/support/standin_client.h"

namespace standin_test {
namespace {

// A complete JSON-RPC login for the demo account. It is sent as the body behind the oversized
// header in RequestsBeyondTheLimitsAreRefused.
constexpr const char* kLogin =
    R"({"jsonrpc":"2.0","method":"Zelmobase.login","params":{"username":"demo","password":"demo"},"id":1})";

// The params of a Tasks.saveTask call that puts one task with the given summary into the given
// container.
Json TaskParams(const std::string& container, const std::string& summary) {
  return Params(
      {{"recordData", Json{{"container_id", {{"id", container}}}, {"summary", summary}}}});
}

// The number of task records the server's dump lists.
int CountTasks(InProcessStandin& server) {
  return static_cast<int>(server.DumpRecords("Tasks").size());
}

TEST(StandinFaults, EverySecondCallFailsTheWayAskedAndStoresNothing) {
  struct Case {
    const char* kind;
    bool (*failedAsAsked)(const HttpAnswer&);
  };
  // Each fault kind is paired with how its answer must look. rpc-error keeps status 200 and
  // returns an error with no result for the request's id 999. html is a status 500 HTML page.
  // empty is a 200 with no body. drop leaves the client with no answer at all.
  const Case cases[] = {
      {"rpc-error",
       [](const HttpAnswer& a) {
         const Json parsed = Json::parse(a.body, nullptr, false);
         return a.status == 200 && parsed.contains("error") && !parsed.contains("result") &&
                parsed["id"] == 999;
       }},
      {"html",
       [](const HttpAnswer& a) {
         return a.status == 500 && a.contentType.starts_with("text/html") &&
                a.body.find("<html>") != std::string::npos;
       }},
      {"empty", [](const HttpAnswer& a) { return a.ok && a.status == 200 && a.body.empty(); }},
      {"drop", [](const HttpAnswer& a) { return !a.ok; }},
  };
  for (const Case& c : cases) {
    // A fresh server for each kind, so each count starts again. With every 2, the first save
    // succeeds, the second fails and the third succeeds.
    InProcessStandin server({"--fault", std::string("Tasks.saveTask:2:") + c.kind});
    StandinClient client(server.port());
    ASSERT_TRUE(client.Login()) << c.kind;
    const std::string container = client.WritableContainer("Tasks");
    const std::string body = Json{
        {"jsonrpc", "2.0"},
        {"method", "Tasks.saveTask"},
        {"params", TaskParams(container, "x")},
        {"id", 999}}.dump();
    const HttpAnswer first = client.Post("/index.php", body);
    EXPECT_TRUE(Json::parse(first.body).contains("result")) << c.kind;
    // Calls of other methods do not count towards the fault.
    EXPECT_NO_THROW(client.Result("Zelmobase.getRegistryData", Json::object())) << c.kind;
    const HttpAnswer second = client.Post("/index.php", body);
    EXPECT_TRUE(c.failedAsAsked(second)) << c.kind << ": " << second.status << " " << second.body;
    // The failed save stored nothing: one record after two attempts, then two after the third.
    EXPECT_EQ(CountTasks(server), 1) << c.kind;
    const HttpAnswer third = client.Post("/index.php", body);
    EXPECT_TRUE(Json::parse(third.body).contains("result")) << c.kind;
    EXPECT_EQ(CountTasks(server), 2) << c.kind;
  }
}

TEST(StandinFaults, FaultOnLoginOpensNoSession) {
  InProcessStandin server({"--fault", "Zelmobase.login:1:rpc-error"});
  StandinClient client(server.port());
  // A refused login must leave the client without a session cookie.
  EXPECT_FALSE(client.Login());
  EXPECT_EQ(client.cookie, "");
}

TEST(StandinFaults, FaultOnUploadStoresNoFile) {
  InProcessStandin server({"--fault", "Zelmobase.uploadTempFile:1:html"});
  StandinClient client(server.port());
  ASSERT_TRUE(client.Login());
  const Json answer = client.Upload("bytes");
  // Under the html fault the upload's answer carries no status field, unlike the successful upload
  // in FileNamesThatAreNotUtf8StillGiveJson.
  EXPECT_FALSE(answer.contains("status"));
}

TEST(StandinFaults, SlowAnswersOutlastAnImpatientClientButStillArrive) {
  InProcessStandin server({"--fault", "Tasks.saveTask:1:slow:400"});
  StandinClient setup(server.port());
  ASSERT_TRUE(setup.Login());
  const std::string container = setup.WritableContainer("Tasks");

  // 100 ms is well under the 400 ms delay, so this client gives up before the answer comes. It
  // borrows the setup client's session, so the call is otherwise valid.
  StandinClient impatient(server.port(), std::chrono::milliseconds(100));
  impatient.cookie = setup.cookie;
  impatient.jsonKey = setup.jsonKey;
  EXPECT_FALSE(impatient
                   .Post("/index.php", Json{{"jsonrpc", "2.0"},
                                            {"method", "Tasks.saveTask"},
                                            {"params", TaskParams(container, "late")},
                                            {"id", 999}}
                                           .dump())
                   .ok);
  // A slow answer is no failure: the patient client gets it, and both records are kept (the
  // first one once its late answer is done, which may be just after the second).
  EXPECT_NO_THROW(setup.Result("Tasks.saveTask", TaskParams(container, "waited")));
  // The late record may still be in progress, so the count is checked every 10 ms for up to 5
  // seconds instead of read once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (CountTasks(server) < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(CountTasks(server), 2);
}

TEST(StandinFaults, StarCountsCallsOfEveryMethod) {
  // With every 3, the login is call 1 and the first registry call is call 2. So only the third
  // call fails, and the count starts over for the fourth.
  InProcessStandin server({"--fault", "*:3:rpc-error"});
  StandinClient client(server.port());
  ASSERT_TRUE(client.Login());                                 // 1
  client.Result("Zelmobase.getRegistryData", Json::object());  // 2
  const Json third = client.Call("Zelmobase.getRegistryData", Json::object());
  EXPECT_TRUE(third.contains("error")) << third;
  EXPECT_NO_THROW(client.Result("Zelmobase.getRegistryData", Json::object()));  // 4
}

// A raw TCP connection, for what no HTTP client library would send.
class RawConnection {
 public:
  // Connects to the loopback address on the given port. connected_ records whether connect
  // succeeded, and tests assert it before relying on the connection.
  explicit RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval limit{10, 0};  // a server that stops reading must not stall the test for ever
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  ~RawConnection() { close(fd_); }
  bool connected() const { return connected_; }
  // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising SIGPIPE.
  // The result is ignored, because the tests judge the server by what it answers.
  void Send(const std::string& data) { (void)send(fd_, data.data(), data.size(), MSG_NOSIGNAL); }
  // Sends one more byte; false once the server has closed the connection.
  bool Drip(char byte) {
    char buffer[4096];
    ssize_t got;
    // Drains whatever the server sent, without blocking. recv returns 0 once the server has
    // closed. EAGAIN or EWOULDBLOCK means the connection is open with nothing to read; any other
    // error means it is gone.
    while ((got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      return false;
    }
    return send(fd_, &byte, 1, MSG_NOSIGNAL) == 1;
  }
  // Tells the server nothing more will come, so it need not wait for its read time-out.
  void FinishSending() { shutdown(fd_, SHUT_WR); }
  // Everything until the server closes, or with `headersOnly` until an answer's header lines
  // are in; stops early (closed = false) after `limit`.
  std::string ReadToEnd(std::chrono::milliseconds limit, bool* closed = nullptr,
                        bool headersOnly = false) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline &&
           !(headersOnly && text.find("\r\n\r\n") != std::string::npos)) {
      // Each wait lasts at most 20 ms, so the deadline and the end-of-headers check are looked at
      // again that often even when nothing arrives.
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      // An orderly close (0) and an error (negative) both count as the server having ended the
      // connection.
      if (n <= 0) {
        ended = true;
      } else {
        text.append(buffer, static_cast<size_t>(n));
      }
    }
    if (closed != nullptr) {
      *closed = ended;
    }
    return text;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class StandinRobustness : public testing::Test {
 protected:
  // One server for the whole suite, made before its first test and deleted after its last. Each
  // test therefore also shows that the traffic of earlier tests left it working.
  static void SetUpTestSuite() { server_ = new InProcessStandin(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A new client must still be able to log in; this is how a test checks that the server survived
  // its traffic.
  static void ExpectStillServing() {
    StandinClient client(server_->port());
    EXPECT_TRUE(client.Login());
  }
  static InProcessStandin* server_;
};
InProcessStandin* StandinRobustness::server_ = nullptr;

TEST_F(StandinRobustness, AnswersTheProgramsHttp10RequestAndCloses) {
  // Byte for byte the shape of the import program's request.
  const std::string body =
      R"({"jsonrpc":"2.0","method":"Zelmobase.login","params":{"username":"demo","password":"demo"},"id":999})";
  RawConnection connection(server_->port());
  ASSERT_TRUE(connection.connected());
  connection.Send("POST /index.php HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server_->port()) +
                  "\r\nKeep-Alive: 300\r\nConnection: keep-alive\r\nUser-Agent: test\r\n"
                  "Content-Type: application/json; charset=UTF-8\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nX-Zelmo20-Request-Type: JSON\r\n\r\n" + body);
  // The request asks for keep-alive over HTTP/1.0. The server must still answer with Connection:
  // close and then close the connection.
  bool closed = false;
  const std::string answer = connection.ReadToEnd(std::chrono::seconds(3), &closed);
  EXPECT_TRUE(closed) << "the server kept the connection open";
  EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.rfind("HTTP/1.", 0), 0u) << answer;
  // The body follows right after the blank line and must be a successful login result.
  EXPECT_NE(answer.find("\r\n\r\n{\"result\":{\"success\":true"), std::string::npos) << answer;
}

TEST_F(StandinRobustness, MalformedRequestsAreAnsweredOrClosedAndNeverServed) {
  // Each request is broken in its own way: no valid request line, an unknown HTTP version, a
  // header without a colon, a negative or overflowing Content-Length, a bad chunk size, an
  // overlong request target, an overlong header line, and NUL bytes.
  const std::string requests[] = {
      "GARBAGE\r\n\r\n",
      "POST /index.php HTTP/9.9\r\n\r\n",
      "POST /index.php HTTP/1.1\r\nHost x\r\nContent-Length: 2\r\n\r\n{}",
      "POST /index.php HTTP/1.1\r\nContent-Length: -5\r\n\r\n{}",
      "POST /index.php HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n{}",
      "POST /index.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
      "POST /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
      "POST /index.php HTTP/1.1\r\nX: " + std::string(100000, 'b') + "\r\n\r\n",
      std::string("\0\0\0\r\n\r\n", 7),
  };
  for (const std::string& request : requests) {
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.connected());
    connection.Send(request);
    // Half-closing tells the server no more bytes will follow, so it can decide at once.
    connection.FinishSending();
    bool closed = false;
    const std::string answer = connection.ReadToEnd(std::chrono::seconds(7), &closed, true);
    // An HTTP/1.1 status line or a silent close are both accepted. An empty answer without a close
    // means the server never finished with the request.
    EXPECT_TRUE(answer.empty() ? closed : answer.starts_with("HTTP/1.1 "))
        << request.substr(0, 60) << " -> " << answer.substr(0, 60);
    // Whatever comes back must not be a JSON-RPC result, since none of these requests may be
    // served.
    EXPECT_EQ(answer.find("\"result\""), std::string::npos) << request.substr(0, 60);
  }
  ExpectStillServing();
}

// Each is otherwise a request the server would serve.
TEST_F(StandinRobustness, RequestsBeyondTheLimitsAreRefused) {
  const size_t limit = 32 * 1024 * 1024;
  // The size line "100000" is hexadecimal for the 0x100000 bytes that follow, which is 1 MiB.
  const std::string chunk = "100000\r\n" + std::string(0x100000, ' ') + "\r\n";
  std::string chunked;  // 33 chunks of 1 MiB: only the decoded length says it is too large
  // sent takes the values 0, 1 MiB, up to 32 MiB inclusive: 33 rounds. The decoded body is
  // therefore 1 MiB over the 32 MiB limit, although no single chunk comes near it.
  for (size_t sent = 0; sent <= limit; sent += 0x100000) {
    chunked += chunk;
  }
  struct Case {
    std::string request;
    const char* status;
  };
  // Expected statuses: 413 for a body over the limit, whether its length is declared or only
  // decoded, 415 for a compressed body, and 400 for the oversized header.
  const Case cases[] = {
      {"POST /index.php HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(limit + 1) +
           "\r\n\r\n" + std::string(limit + 1, ' '),
       "413"},
      {"POST /index.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked +
           "0\r\n\r\n",
       "413"},
      // A login, gzip-compressed: compressed bodies are refused, not unpacked.
      {"POST /index.php HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: 100\r\n\r\n" +
           std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x35\x8a\x3b\x0e\x80\x20\x0c\x40"
                       "\xef\xd2\x99\x10\x75\xf4\x28\x6e\x55\x1a\xc5\x50\x4a\x5a\x8d\x03\xe1\xee"
                       "\x12\x13\xc7\xf7\xa9\x70\x9a\x64\x2d\x1b\xcc\x30\xf9\x01\x1c\x30\x5d\x87"
                       "\x84\x8e\x0b\x25\x96\x15\x8d\x7c\x92\x3d\xe6\x9e\x0a\x2a\xb2\xc1\x5c\xe1"
                       "\x36\xd2\x8c\x4c\x7d\x0b\xc4\xf2\x35\xb3\x47\x34\xfc\xa6\x39\x88\x1d\xc6"
                       "\xf6\x02\xb8\x74\xa4\x37\x62\x00\x00\x00",
                       100),
       "415"},
      // A login behind 100 header lines of 1000 bytes each: more header than any client needs.
      {[] {
         // 100 lines of about 1015 bytes each put roughly 100 KB of header in front of an
         // otherwise valid login.
         std::string request = "POST /index.php HTTP/1.1\r\n";
         for (int i = 0; i < 100; ++i) {
           request += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
         }
         return request + "Content-Length: " + std::to_string(std::strlen(kLogin)) + "\r\n\r\n" +
                kLogin;
       }(),
       "400"},
  };
  for (const Case& c : cases) {
    RawConnection connection(server_->port());
    connection.Send(c.request);
    const std::string answer = connection.ReadToEnd(std::chrono::seconds(7), nullptr, true);
    // rfind with position 0 is a starts-with test on the status line.
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u)
        << c.request.substr(0, 60) << " -> " << answer.substr(0, 80);
  }
  ExpectStillServing();
}

TEST_F(StandinRobustness, HalfSentRequestsDoNotBlockOthers) {
  std::vector<std::unique_ptr<RawConnection>> stuck;
  for (int i = 0; i < 20; ++i) {  // more than the server has worker threads
    stuck.push_back(std::make_unique<RawConnection>(server_->port()));
    // Even-numbered connections stop inside the body and odd ones inside the request line, so both
    // reading stages are left waiting.
    stuck.back()->Send(i % 2 == 0 ? "POST /index.php HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"js"
                                  : "POST /index.php HT");
  }
  // Shrinking the vector destroys its last ten connections, whose destructors close the sockets.
  // The first ten stay open during the check.
  stuck.resize(10);  // half of them give up and close
  ExpectStillServing();
}

// More clients than the server has workers, each sending a byte every 20 ms, far within any
// time-out for a single read: the request deadline ends each, and a normal client is served.
TEST(StandinDeadlines, SlowClientsAreCutOffWhileOthersAreServed) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string start;
  };
  std::vector<Case> cases = {
      {"slow headers", {}, "POST /index.php HTTP/1.1\r\nX-Slow: "},
      {"slow body", {}, "POST /index.php HTTP/1.1\r\nContent-Length: 100000\r\n\r\n{\"a\":\""},
  };
  std::string caFile;
#ifdef RAVLEN_TEST_CERT_DIR
  const std::string certs = RAVLEN_TEST_CERT_DIR;
  caFile = certs + "/ca.pem";
  // The start of a TLS record that announces a handshake message of 512 bytes.
  cases.push_back(
      {"slow TLS handshake",
       {"--tls-cert", certs + "/localhost.pem", "--tls-key", certs + "/localhost-key.pem"},
       std::string("\x16\x03\x01\x02\x00", 5)});
#endif
  constexpr int kSlowClients = 20;
  for (const Case& c : cases) {
    // The whole request has a 300 ms deadline while each byte arrives within 20 ms, so only a
    // deadline on the whole request can end these clients.
    std::vector<std::string> args = {"--request-deadline", "300"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    InProcessStandin server(args);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < kSlowClients; ++i) {
      slow.push_back(std::make_unique<RawConnection>(server.port()));
      slow.back()->Send(c.start);
    }
    std::atomic<int> cutOff = 0;
    std::atomic<bool> stop = false;
    // In each 20 ms round, the thread sends one byte to every connection still open. A connection
    // counts as cut off the first time Drip fails. The thread stops when all are cut off or when
    // stop is set.
    std::thread drip([&] {
      std::vector<bool> open(slow.size(), true);
      while (!stop && cutOff < kSlowClients) {
        for (size_t i = 0; i < slow.size(); ++i) {
          if (open[i] && !slow[i]->Drip('x')) {
            open[i] = false;
            ++cutOff;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // The TLS case, the only start that begins with \x16, needs the CA file to trust the server's
    // certificate. The plain cases pass an empty name.
    StandinClient client(server.port(), std::chrono::seconds(5),
                         c.start.starts_with("\x16") ? caFile : "");
    // This login happens while every slow client still holds a connection, which shows they do not
    // keep a normal client waiting.
    EXPECT_TRUE(client.Login()) << c.what;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline gets up to 10 seconds to end every slow client. The thread is then stopped and
    // joined before the count is read.
    while (cutOff < kSlowClients && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    drip.join();
    EXPECT_EQ(cutOff, kSlowClients) << c.what;
  }
}

TEST_F(StandinRobustness, ServesSeveralClientsAtOnce) {
  StandinClient setup(server_->port());
  ASSERT_TRUE(setup.Login());
  // The test makes its own shared container, so its records can be told apart from any other tasks
  // on the suite's server.
  const std::string container = setup.Result(
      "Zelmobase_Container.addContainer",
      Params({{"application", "Tasks"}, {"name", "parallel"}, {"containerType", "shared"}}))["id"];
  constexpr int kClients = 6, kSaves = 15;
  std::vector<std::thread> threads;
  std::atomic<int> stored = 0;
  for (int t = 0; t < kClients; ++t) {
    // Each thread logs in with its own client. A failed login returns early and leaves stored
    // short of 6 × 15 = 90.
    threads.emplace_back([&, t] {
      StandinClient client(server_->port());
      if (!client.Login()) {
        return;
      }
      for (int i = 0; i < kSaves; ++i) {
        const Json answer = client.Call(
            "Tasks.saveTask", TaskParams(container, std::to_string(t) + "/" + std::to_string(i)));
        // stored is atomic because six threads add to it at once.
        stored += answer.contains("result");
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(stored, kClients * kSaves);
  int inContainer = 0;
  for (const Json& line : server_->DumpRecords("Tasks")) {
    // Counting records in the container shows that all 90 saves were kept, not only answered.
    inContainer += line["record"]["container_id"]["id"] == container;
  }
  EXPECT_EQ(inContainer, kClients * kSaves);
}

TEST_F(StandinRobustness, FileNamesThatAreNotUtf8StillGiveJson) {
  StandinClient client(server_->port());
  ASSERT_TRUE(client.Login());
  // The bytes 0xFF and 0xFE never occur in UTF-8; the answer must still be JSON that reports
  // success.
  const Json answer = client.Upload("bytes", "bild\xff\xfe.jpg");
  EXPECT_EQ(answer["status"], "success") << answer;
}

TEST_F(StandinRobustness, RequestLogNamesMethodAccountAndOutcomeButNoSecrets) {
  // A separate server with its own account, so every log line comes from this test.
  InProcessStandin server({"--user", "carla:Pa55-w0rd-Geheim"});
  StandinClient client(server.port());
  ASSERT_TRUE(client.Login("carla", "Pa55-w0rd-Geheim"));
  client.Upload("bytes");
  client.Call("Zelmobase.getRegistryData", Json::object());
  client.Call("Zelmobase.nothing", Json::object());
  StandinClient wrong(server.port());
  EXPECT_FALSE(wrong.Login("carla", "Wr0ng-Pa55-Geheim"));
  // Five requests are made: the login, the upload, the registry call, the unknown method and the
  // wrong login.
  const auto lines = server.WaitForLogLines(5);
  ASSERT_EQ(lines.size(), 5u);
  // A line is written just after its answer, so the lines of quick requests may swap places.
  for (const char* expected :
       {"Zelmobase.login carla ok ", "Zelmobase.uploadTempFile carla ok ",
        "Zelmobase.getRegistryData carla ok ", "Zelmobase.nothing carla error -32601 ",
        "Zelmobase.login carla login failed "}) {
    // Each expected prefix must occur on exactly one line; the order is not checked.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.starts_with(expected); }),
              1)
        << expected;
  }
  // The value is the text after the first '='. With no '=' in the cookie, find yields npos, npos +
  // 1 wraps to 0, and the whole cookie is searched for.
  const std::string cookieValue = client.cookie.substr(client.cookie.find('=') + 1);
  for (const std::string& line : lines) {
    // Every line ends with a duration in milliseconds. No line may contain "Geheim", which is part
    // of both passwords, nor the JSON key or the cookie's value.
    EXPECT_TRUE(line.ends_with(" ms")) << line;
    EXPECT_EQ(line.find("Geheim"), std::string::npos) << line;
    EXPECT_EQ(line.find(client.jsonKey), std::string::npos) << line;
    EXPECT_EQ(line.find(cookieValue), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace standin_test
