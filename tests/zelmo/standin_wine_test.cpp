// Under Wine: TZ20Rpc over WinHTTP against the stand-in server of the Linux build, started
// through the companion, over HTTP and HTTPS with the test CA.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/integration/import_records.h"
#include "tests/support/result_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/zelmo/linux_companion.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen {
namespace {

using Json = nlohmann::json;
using ravlen_integration::ContactBody;
using ravlen_integration::ContactRecord;
using ravlen_integration::kTaskBody;
using ravlen_integration::TaskRecord;
using test::TLinuxCompanion;

const std::string kHostCertDir = RAVLEN_TEST_CERT_DIR;

// The stand-in, running as long as the object; stopped when the object goes, and also when the
// test program ends any other way (the companion sees its connection close).
class TStandin {
 public:
  explicit TStandin(const std::string& cert = "")
      : companion_(Arguments(cert)), scheme_(cert.empty() ? "http" : "https") {
    const std::string prefix = "listening on " + scheme_ + "://127.0.0.1:";
    if (companion_.ready() && companion_.Line().rfind(prefix, 0) == 0)
      port_ = std::stoi(companion_.Line().substr(prefix.size()));
  }
  bool ready() const { return port_ > 0; }
  const std::string& Line() const { return companion_.Line(); }
  std::string Url(const std::string& host = "127.0.0.1") const {
    return scheme_ + "://" + host + ":" + std::to_string(port_) + "/index.php";
  }

 private:
  static std::vector<std::string> Arguments(const std::string& cert) {
    std::vector<std::string> args = {"run",         ZELMO_STANDIN_EXE, "--listen",
                                     "127.0.0.1:0", "--user",          "demo:demo:Demo Benutzer"};
    if (!cert.empty()) {
      args.insert(args.end(), {"--tls-cert", kHostCertDir + "/" + cert + ".pem", "--tls-key",
                               kHostCertDir + "/" + cert + "-key.pem"});
    }
    return args;
  }

  TLinuxCompanion companion_;
  std::string scheme_;
  int port_ = 0;
};

std::string Writable(const std::string& list) {
  for (const Json& c : Json::parse(list)) {
    if (c["is_deleted"] == 0 && c["account_grants"]["addGrant"] == true)
      return c["id"];
  }
  return {};
}

// The road of an import: login, version, folders, a contact with its picture, a task, logout.
void ImportRoad(TZ20Rpc& rpc) {
  const Result<std::string> welcome = rpc.Login("demo", "demo");
  ASSERT_TRUE(welcome.ok()) << test::FailureText(welcome);
  EXPECT_EQ(*welcome, "Willkommen, Demo Benutzer!");
  EXPECT_EQ(rpc.accountDisplayName(), "Demo Benutzer");
  EXPECT_EQ(rpc.GetRegistryData().value_or({}).packageString, "2013.03.1");

  const Result<std::string> addressBooks =
      rpc.GetContainer("Addressbook", "personal", rpc.accountId());
  ASSERT_TRUE(addressBooks.ok()) << test::FailureText(addressBooks);
  const std::string addressBook = Writable(*addressBooks);
  ASSERT_FALSE(addressBook.empty());
  test::TempFolder folder("ravlen-wine");
  const std::string picture = folder / "bild.jpg";
  test::WriteFile(picture, "\xff\xd8\xff\xe0 picture " + std::string(70000, '\x55'));
  const Result<TZ20RpcUpload> uploaded = rpc.UploadTempFile(picture);
  ASSERT_EQ(test::FailureText(uploaded), "");
  const TZ20RpcUpload& upload = *uploaded;
  ASSERT_FALSE(upload.id.empty());
  const std::string record = ContactRecord(
      addressBook, rpc.accountId(),
      ContactBody("Muster", "Erika", "Beispiel GmbH", true, {upload.id, upload.time}));
  const Result<std::string> saved = rpc.SaveContact(record, true);
  EXPECT_EQ(test::FailureText(saved), "");
  // The same person again: the server's refusal, whole, as the failure's text.
  const Result<std::string> again = rpc.SaveContact(record, true);
  EXPECT_EQ(test::FailureKind(again), ErrorKind::Refused);
  EXPECT_EQ(TZ20Rpc::GetJsonValue(TZ20Rpc::GetJsonValue(test::FailureText(again), "error"), "code"),
            "629");

  const std::string tasks =
      Writable(rpc.GetContainer("Tasks", "personal", rpc.accountId()).value_or("[]"));
  ASSERT_FALSE(tasks.empty());
  const Result<std::string> task = rpc.SaveTask(TaskRecord(tasks, rpc.accountId(), kTaskBody));
  EXPECT_TRUE(task.ok()) << test::FailureText(task);
  EXPECT_TRUE(rpc.Logout().ok());
  // The session has ended on the server: the cookies and key alone no longer open it.
  const std::string closed = test::FailureText(rpc.GetContainer("Tasks", "shared", "false"));
  EXPECT_NE(closed.find("Not Authorised"), std::string::npos) << closed;
}

TEST(TZ20RpcAgainstStandinUnderWine, ImportOverHttp) {
  TStandin server;
  ASSERT_TRUE(server.ready()) << server.Line();
  TZ20Rpc rpc(server.Url());
  ImportRoad(rpc);
}

TEST(TZ20RpcAgainstStandinUnderWine, ImportOverHttpsWithTheTestCa) {
  TStandin server("localhost");
  ASSERT_TRUE(server.ready()) << server.Line();
  TZ20RpcOptions trusting;
  trusting.caFile = test::WindowsPathOfHostFile(kHostCertDir + "/ca.pem");
  TZ20Rpc rpc(server.Url("localhost"), trusting);
  ImportRoad(rpc);
}

TEST(TZ20RpcAgainstStandinUnderWine, HttpsIsRefusedWithoutTheCaOrForAnotherName) {
  struct TCase {
    const char* name;
    const char* cert;
    bool trustCa;
    std::string says;
  };
  const std::vector<TCase> cases = {
      {"CA not trusted", "localhost", false, "could not be verified"},
      {"certificate for another host", "wrong-host", true,
       "ERROR: The name localhost does not match the certificate of the server localhost:"},
  };
  for (const auto& c : cases) {
    TStandin server(c.cert);
    ASSERT_TRUE(server.ready()) << server.Line();
    TZ20RpcOptions options;
    options.timeout = std::chrono::seconds(10);
    if (c.trustCa)
      options.caFile = test::WindowsPathOfHostFile(kHostCertDir + "/ca.pem");
    TZ20Rpc rpc(server.Url("localhost"), options);
    const Result<std::string> login = rpc.Login("demo", "demo");
    const std::string error = test::FailureText(login);
    EXPECT_EQ(test::FailureKind(login), ErrorKind::NoAnswer) << c.name;
    // Wine's WinHTTP refuses a bad certificate but gives no more reason than a failed secure
    // channel; Windows says what is wrong with it.
    const std::string says =
        test::RunningUnderWine() ? "The secure (TLS) connection to the server localhost:" : c.says;
    EXPECT_NE(error.find(says), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find("demo"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ravlen
