// https: the peer's certificate and host name are always checked, against the system's CAs and
// the company CA file named by RAVLEN_CA_FILE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/result_text.h"
#include "tests/zelmo/scripted_peer.h"
#ifdef _WIN32
#include "tests/zelmo/linux_companion.h"
#endif
#include "zelmo/client/zelmo20_rpc.h"
#include "zelmo/transport_cause.h"

namespace ravlen {
namespace {

using test::HttpAnswer;
using test::TPeerStep;
using test::TScriptedPeer;

// The certificates as the peer reads them; under Wine the peer's TLS side runs on Linux.
const std::string kHostCertDir = RAVLEN_TEST_CERT_DIR;
// ... and as the client reads them.
#ifdef _WIN32
const std::string kCertDir = test::WindowsPathOfHostFile(kHostCertDir);
#else
const std::string kCertDir = kHostCertDir;
#endif
// A short wait, trusting the company CA file given (none when empty).
TZ20RpcOptions Trusting(const std::string& caFile) {
  TZ20RpcOptions options;
  options.timeout = std::chrono::milliseconds(2000);
  options.caFile = caFile;
  return options;
}

class TTlsPeer {
 public:
  explicit TTlsPeer(const std::string& cert, bool newestTls11 = false)
      : peer_({TPeerStep::Answer(
                  HttpAnswer(R"({"result":"secure","id":999})", "Set-Cookie: sid=tls-cookie\r\n"))},
              test::TPeerTls{kHostCertDir + "/" + cert + ".pem",
                             kHostCertDir + "/" + cert + "-key.pem", newestTls11}) {}
  TScriptedPeer& peer() { return peer_; }

 private:
  TScriptedPeer peer_;
};

struct TTlsCase {
  const char* name;
  const char* cert;
  std::string host;
  const char* scheme;
  std::optional<std::string> caFile;
  bool accepted;
  std::string says;                             // for a refusal: part of the failure's text
  TransportCause cause = TransportCause::None;  // for a refusal: what the window says it by
};

TEST(TZ20RpcTls, CertificateAndHostNameDecide) {
  const std::string ca = kCertDir + "/ca.pem";
  const std::vector<TTlsCase> cases = {
      {"test CA trusted, by name", "localhost", "localhost", "https", ca, true, ""},
      {"test CA trusted, by address", "localhost", "127.0.0.1", "https", ca, true, ""},
      {"scheme in capitals", "localhost", "localhost", "HTTPS", ca, true, ""},
      {"test CA not trusted", "localhost", "localhost", "https", std::nullopt, false,
       "could not be verified", TransportCause::UntrustedCertificate},
      {"empty CA setting", "localhost", "localhost", "https", "", false, "could not be verified",
       TransportCause::UntrustedCertificate},
      // A good certificate for another name: the name is what to mend, not the trust.
      {"certificate for another host", "wrong-host", "localhost", "https", ca, false,
       "ERROR: The name localhost does not match the certificate of the server localhost:",
       TransportCause::NameMismatch},
      {"another host by address", "wrong-host", "127.0.0.1", "https", ca, false,
       "ERROR: The name 127.0.0.1 does not match the certificate of the server 127.0.0.1:",
       TransportCause::NameMismatch},
      {"another host, CA not trusted", "wrong-host", "localhost", "https", std::nullopt, false,
       "could not be verified", TransportCause::UntrustedCertificate},
      {"unreadable CA file", "localhost", "localhost", "https", kCertDir + "/no-such-ca.pem", false,
       "named by RAVLEN_CA_FILE could not be read"},
      {"CA file that is no certificate", "localhost", "localhost", "https",
       kCertDir + "/openssl.cnf", false, "named by RAVLEN_CA_FILE could not be read"},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    // Wine's TLS fails the handshake with a server named by its IP address (Windows does not).
    if (test::RunningUnderWine() && c.host == "127.0.0.1")
      continue;
#endif
    TTlsPeer tls(c.cert);
    TZ20Rpc rpc(tls.peer().Url(c.host, "/json.php", c.scheme), Trusting(c.caFile.value_or("")));
    const Result<std::string> called = rpc.Call("x", "{}");
    const std::string result = called.value_or("");
    const std::string error = test::FailureText(called);
    if (c.accepted) {
      EXPECT_EQ(result, "secure") << c.name;
      EXPECT_EQ(error, "") << c.name;
      ASSERT_EQ(tls.peer().Requests().size(), 1u) << c.name;
      EXPECT_EQ(tls.peer().Requests()[0].requestLine(), "POST /json.php HTTP/1.1") << c.name;
    } else {
      EXPECT_EQ(result, "") << c.name;
      EXPECT_EQ(error.rfind("ERROR: ", 0), 0u) << c.name << ": " << error;
      std::string says = c.says;
      TransportCause cause = c.cause;
#ifdef _WIN32
      // Wine's WinHTTP refuses a bad certificate but gives no more reason than a failed secure
      // channel; Windows says what is wrong with it.
      if (test::RunningUnderWine() &&
          says.find("RAVLEN_CA_FILE could not be read") == std::string::npos) {
        says = "The secure (TLS) connection to the server ";
        cause = TransportCause::TlsHandshake;
      }
#endif
      EXPECT_NE(error.find(says), std::string::npos) << c.name << ": " << error;
      EXPECT_EQ(TransportCauseOf(called.failure()), cause) << c.name;
      // Refused before a single request byte reached the peer.
      EXPECT_TRUE(tls.peer().Requests().empty()) << c.name;
    }
  }
}

// A server that offers nothing newer than TLS 1.1 is refused in the handshake, whatever the
// system's TLS library would still allow, before a byte of the request goes out.
TEST(TZ20RpcTls, AServerOfferingOnlyTls11IsRefused) {
  TTlsPeer tls("localhost", true);
  TZ20Rpc rpc(tls.peer().Url("localhost"), Trusting(kCertDir + "/ca.pem"));
  const Result<std::string> login = rpc.Login("anna", "secret");
  const std::string error = test::FailureText(login);
  EXPECT_EQ(test::FailureKind(login), ErrorKind::NoAnswer);
  EXPECT_EQ(error.rfind("ERROR: The secure (TLS) connection to the server localhost:", 0), 0u)
      << error;
  EXPECT_NE(error.find("TLS 1.2"), std::string::npos) << error;
  EXPECT_EQ(TransportCauseOf(login.failure()), TransportCause::TlsHandshake);
  EXPECT_TRUE(tls.peer().Requests().empty());
}

// A port where nothing listens any more: no server there, said as such.
TEST(TZ20RpcTls, AClosedPortIsNoServer) {
  std::string url;
  {
    TScriptedPeer gone({});
    url = gone.Url("127.0.0.1", "/json.php", "http");
  }
  TZ20Rpc rpc(url, Trusting(""));
  const Result<std::string> login = rpc.Login("anna", "secret");
  EXPECT_EQ(test::FailureKind(login), ErrorKind::NoAnswer);
  EXPECT_EQ(TransportCauseOf(login.failure()), TransportCause::NoServer)
      << test::FailureText(login);
}

TEST(TZ20RpcTls, EveryRequestMakesItsOwnHandshakeAndCarriesTheCookies) {
  TTlsPeer tls("localhost");
  TZ20Rpc rpc(tls.peer().Url("localhost"), Trusting(kCertDir + "/ca.pem"));
  EXPECT_EQ(rpc.Call("x", "{}").value_or(""), "secure");
  EXPECT_EQ(rpc.Call("x", "{}").value_or(""), "secure");
  const auto requests = tls.peer().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Value("Cookie"), "sid=tls-cookie");
  EXPECT_EQ(requests[1].Value("Host"), "localhost:" + std::to_string(tls.peer().port()));
}

TEST(TZ20RpcTls, PlainHttpPeerBehindAnHttpsAddressFails) {
  TScriptedPeer plain({TPeerStep::Answer(HttpAnswer(R"({"result":1,"id":999})"))});
  TZ20Rpc rpc(plain.Url("localhost", "/json.php", "https"), Trusting(kCertDir + "/ca.pem"));
  const std::string error = test::FailureText(rpc.Call("x", "{}"));
  EXPECT_EQ(error.rfind("ERROR: ", 0), 0u) << error;
}

}  // namespace
}  // namespace ravlen
