// TZ20Rpc against a stand-in that fails on request: what the import run then sees.
#include <gtest/gtest.h>

#include "import_records.h"
#include "tests/tools/zelmo-standin/support/standin_process.h"
#include "tools/zelmo-standin/json.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen_integration {
namespace {

using ravlen::TZ20Rpc;
using standin_test::StandinProcess;
using Json = zelmo_standin::Json;

constexpr const char* kNoAnswer = "ERROR: The server responded nothing!";

std::string Writable(TZ20Rpc& rpc, const std::string& application) {
  for (const Json& c : Json::parse(rpc.GetContainer(application, "personal", rpc.accountId()))) {
    if (c["account_grants"]["addGrant"] == true) {
      return c["id"];
    }
  }
  return {};
}

TEST(RpcAgainstFailingStandin, EachKindOfFailureReachesLastError) {
  StandinProcess server({"--listen", "127.0.0.1:0", "--fault", "Tasks.saveTask:2:html", "--fault",
                         "Calendar.saveEvent:2:empty", "--fault", "Addressbook.saveContact:2:drop",
                         "--fault", "Zelmobase.getRegistryData:2:rpc-error"});
  ASSERT_TRUE(server.ready());
  TZ20Rpc rpc(server.url(), {std::chrono::seconds(5)});
  ASSERT_TRUE(rpc.Login("demo", "demo").has_value());
  const std::string tasks = TaskRecord(Writable(rpc, "Tasks"), rpc.accountId(), kTaskBody);
  const std::string event =
      EventRecord(Writable(rpc, "Calendar"), rpc.accountId(), rpc.contactId(), kSeriesBody);
  const std::string contact = ContactRecord(Writable(rpc, "Addressbook"), rpc.accountId(),
                                            ContactBody("Fehler", "Fritz", "", false));

  ASSERT_NE(rpc.SaveTask(tasks), "");
  EXPECT_EQ(rpc.SaveTask(tasks), "");
  // An error page says its status, and its text without the markup.
  EXPECT_EQ(rpc.lastError().rfind(
                "ERROR: The server answered with HTTP status 500 (Internal Server Error)", 0),
            0u)
      << rpc.lastError();
  EXPECT_EQ(rpc.lastError().find("<html>"), std::string::npos) << rpc.lastError();
  EXPECT_EQ(rpc.lastErrorKind(), ravlen::TZ20RpcErrorKind::NoAnswer);

  ASSERT_NE(rpc.SaveEvent(event, false), "");
  EXPECT_EQ(rpc.SaveEvent(event, false), "");
  EXPECT_EQ(rpc.lastError(), kNoAnswer);

  ASSERT_NE(rpc.SaveContact(contact, false), "");
  EXPECT_EQ(rpc.SaveContact(contact, false), "");
  EXPECT_NE(rpc.lastError(), kNoAnswer);
  EXPECT_EQ(rpc.lastError().find("{"), std::string::npos) << rpc.lastError();

  ravlen::TZ20RpcVersion version;
  rpc.GetRegistryData(version);
  EXPECT_EQ(version.packageString, "2013.03.1");
  rpc.GetRegistryData(version);
  EXPECT_EQ(version.packageString, "");
  EXPECT_NE(TZ20Rpc::GetJsonValue(TZ20Rpc::GetJsonValue(rpc.lastError(), "error"), "message"),
            "message")
      << rpc.lastError();

  // After every kind of failure the session goes on.
  EXPECT_NE(rpc.SaveTask(tasks), "");
  EXPECT_EQ(rpc.lastError(), "");
}

// The client checks its time-out about once a second while nothing moves, so the answer comes
// well after that.
TEST(RpcAgainstFailingStandin, SlowServerRunsIntoTheClientsTimeOut) {
  StandinProcess server({"--listen", "127.0.0.1:0", "--fault", "Tasks.saveTask:1:slow:3000"});
  ASSERT_TRUE(server.ready());
  TZ20Rpc rpc(server.url(), {std::chrono::seconds(5)});
  ASSERT_TRUE(rpc.Login("demo", "demo").has_value());
  const std::string task = TaskRecord(Writable(rpc, "Tasks"), rpc.accountId(), kTaskBody);
  // Only the call under test gets the short time-out: a slow loaded machine must not fail the
  // login before it.
  rpc.SetTimeout(std::chrono::milliseconds(200));
  EXPECT_EQ(rpc.SaveTask(task), "");
  EXPECT_EQ(rpc.lastErrorKind(), ravlen::TZ20RpcErrorKind::NoAnswer);
  EXPECT_NE(rpc.lastError(), "");
  EXPECT_NE(rpc.lastError(), kNoAnswer);
  // The client stays usable.
  rpc.SetTimeout(std::chrono::seconds(5));
  EXPECT_NE(rpc.GetContainer("Tasks", "shared", "false"), "");
}

}  // namespace
}  // namespace ravlen_integration
