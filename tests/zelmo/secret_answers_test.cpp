// Secrets in error texts: our own texts (the address, the transport's reason) are never masked,
// whatever the password; an answer of the server that repeats the password, the session key or a
// cookie in any spelling is not shown, not even in part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/result_text.h"
#include "tests/support/temp_folder.h"
#include "tests/zelmo/loopback_socket.h"
#include "tests/zelmo/scripted_peer.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen {
namespace {

using test::HttpAnswer;
using test::TPeerStep;
using test::TScriptedPeer;

const TZ20RpcOptions kShortWait{std::chrono::milliseconds(1000)};
const std::string kPasswordNote =
    "ERROR: The server's answer repeats the password; it is not shown";
const std::string kKeyNote = "ERROR: The server's answer repeats the session key; it is not shown";
const std::string kLoginOk = R"({"result":{"success":true,"jsonKey":"k9-session-key",)"
                             R"("account":{"accountId":"a1","contact_id":"c7"}},"id":999})";

// A failed connection's text names the address and the reason as they are, whatever the password:
// a short one, a common word or a part of the host name takes nothing out of it.
TEST(TZ20RpcSecrets, OurOwnTextsAreNeverMasked) {
  test::TSocket dead = test::TSocket::Loopback(false);
  const std::string port = std::to_string(dead.Port());
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const std::string url = "http://" + host + ":" + port + "/json.php";
    const std::string expected = "ERROR: No connection to the server " + host + ":" + port +
                                 "; check the address and that the server is running (";
    for (const std::string password : {"e", "1", "the", "server", "local", "127", ":", "demo"}) {
      TZ20Rpc rpc(url, kShortWait);
      const std::string error = test::FailureText(rpc.Login("anna", password));
      EXPECT_EQ(error.rfind(expected, 0), 0u) << "password " << password << ": " << error;
      EXPECT_EQ(error.find("***"), std::string::npos) << error;
    }
  }
}

// A hostile or careless server that echoes the login in its answer: the answer is not shown, in
// no spelling, and nothing tells where the password stood. An answer that does not repeat it is
// shown whole, however short the password.
TEST(TZ20RpcSecrets, ALoginAnswerRepeatingThePasswordIsNotShown) {
  struct TCase {
    std::string password;
    std::string answer;  // the body
    std::string error;   // the failure's text
  };
  const std::string plain = R"({"error":{"message":"bad login"},"id":999})";
  const std::vector<TCase> cases = {
      {"Top$ecret-42", R"({"error":{"message":"bad login for Top$ecret-42"},"id":999})",
       kPasswordNote},
      {"a/b/c/secret", R"({"error":{"message":"bad login for a\/b\/c\/secret"},"id":999})",
       kPasswordNote},
      {"p\xC3\xA4/sswort", R"({"error":{"message":"\u0070\u00e4\/s\u0073wort"},"id":999})",
       kPasswordNote},
      {"key\xF0\x9F\x98\x80!", R"({"error":{"message":"key\ud83d\ude00\u0021"},"id":999})",
       kPasswordNote},
      {"Pa\"ss\\w0rd", R"({"error":{"message":"Pa\"ss\\w0rd / Pa&quot;ss\w0rd"},"id":999})",
       kPasswordNote},
      {"p w&d", R"({"error":{"message":"echo: password=p+w%26d"},"id":999})", kPasswordNote},
      // A one-letter password that the answer happens to hold: nothing of it is shown either.
      {"l", plain, kPasswordNote},
      {"q", plain, plain},
      {"login", plain, kPasswordNote},
      {"logout", plain, plain},
  };
  for (const TCase& c : cases) {
    TScriptedPeer peer({TPeerStep::Answer(HttpAnswer(c.answer))});
    TZ20Rpc rpc(peer.Url(), kShortWait);
    const Result<std::string> login = rpc.Login("anna", c.password);
    EXPECT_EQ(test::FailureText(login), c.error) << c.password;
    EXPECT_EQ(test::FailureKind(login), ErrorKind::Refused) << c.password;
  }
}

// After the login the session key and the cookies are secrets too, in every answer shown: a
// refused save, a server's error page, a failed upload.
TEST(TZ20RpcSecrets, AnswersRepeatingTheSessionKeyOrACookieAreNotShown) {
  TScriptedPeer peer(
      {TPeerStep::Answer(HttpAnswer(kLoginOk, "Set-Cookie: sid=cookie-secret-42\r\n")),
       TPeerStep::Answer(HttpAnswer(R"({"error":{"message":"session k9-session-key"},"id":999})")),
       TPeerStep::Answer(HttpAnswer(R"({"error":{"message":"cookie cookie-secret-42"},"id":999})")),
       TPeerStep::Answer(HttpAnswer("<html><body>Fehler: key k9-session-key</body></html>", "",
                                    "HTTP/1.0 500 Internal Server Error")),
       TPeerStep::Answer(HttpAnswer(R"({"status":"failed","echo":"cookie-secret-42"})")),
       TPeerStep::Answer(HttpAnswer(R"({"error":{"message":"no such container"},"id":999})"))});
  TZ20Rpc rpc(peer.Url(), kShortWait);
  ASSERT_EQ(test::FailureText(rpc.Login("anna", "pw")), "");
  EXPECT_EQ(test::FailureText(rpc.SaveTask("{}")), kKeyNote);
  EXPECT_EQ(test::FailureText(rpc.SaveTask("{}")), kKeyNote);
  EXPECT_EQ(test::FailureText(rpc.SaveTask("{}")),
            "ERROR: The server answered with HTTP status 500 (Internal Server Error): (the "
            "server's answer repeats the session key; it is not shown)");
  test::TempFolder folder("ravlen-upload");
  const std::string file = folder / "p.jpg";
  test::WriteFile(file, "x");
  EXPECT_EQ(test::FailureText(rpc.UploadTempFile(file)), kKeyNote);
  // The rule does not swallow an ordinary answer.
  EXPECT_EQ(test::FailureText(rpc.SaveTask("{}")),
            R"({"error":{"message":"no such container"},"id":999})");
}

}  // namespace
}  // namespace ravlen
