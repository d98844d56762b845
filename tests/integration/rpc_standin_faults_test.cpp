// TZ20Rpc against a stand-in that fails on request: what the import run then sees.
#include <gtest/gtest.h>

#include "import_records.h"
#include "tests/support/result_text.h"
#include "tests/tools/zelmo-standin/support/standin_process.h"
#include "tools/zelmo-standin/json.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen_integration {
namespace {

using ravlen::Result;
using ravlen::TZ20Rpc;
using ravlen::test::FailureKind;
using ravlen::test::FailureText;
using ravlen::test::Must;
using standin_test::StandinProcess;
using Json = zelmo_standin::Json;

constexpr const char* kNoAnswer = "ERROR: The server responded nothing!";

std::string Writable(TZ20Rpc& rpc, const std::string& application) {
  const std::string list = Must(rpc.GetContainer(application, "personal", rpc.accountId()));
  for (const Json& c : Json::parse(list.empty() ? "[]" : list)) {
    if (c["account_grants"]["addGrant"] == true) {
      return c["id"];
    }
  }
  return {};
}

TEST(RpcAgainstFailingStandin, EachKindOfFailureReachesTheCaller) {
  StandinProcess server({"--listen", "127.0.0.1:0", "--fault", "Tasks.saveTask:2:html", "--fault",
                         "Calendar.saveEvent:2:empty", "--fault", "Addressbook.saveContact:2:drop",
                         "--fault", "Zelmobase.getRegistryData:2:rpc-error"});
  ASSERT_TRUE(server.ready());
  TZ20Rpc rpc(server.url(), {std::chrono::seconds(5)});
  ASSERT_TRUE(rpc.Login("demo", "demo").ok());
  const std::string tasks = TaskRecord(Writable(rpc, "Tasks"), rpc.accountId(), kTaskBody);
  const std::string event =
      EventRecord(Writable(rpc, "Calendar"), rpc.accountId(), rpc.contactId(), kSeriesBody);
  const std::string contact = ContactRecord(Writable(rpc, "Addressbook"), rpc.accountId(),
                                            ContactBody("Fehler", "Fritz", "", false));

  ASSERT_TRUE(rpc.SaveTask(tasks).ok());
  const Result<std::string> page = rpc.SaveTask(tasks);
  // An error page says its status, and its text without the markup.
  EXPECT_EQ(FailureText(page).rfind(
                "ERROR: The server answered with HTTP status 500 (Internal Server Error)", 0),
            0u)
      << FailureText(page);
  EXPECT_EQ(FailureText(page).find("<html>"), std::string::npos) << FailureText(page);
  EXPECT_EQ(FailureKind(page), ravlen::ErrorKind::NoAnswer);
  EXPECT_EQ(page.failure().code, 500);

  ASSERT_TRUE(rpc.SaveEvent(event, false).ok());
  EXPECT_EQ(FailureText(rpc.SaveEvent(event, false)), kNoAnswer);

  ASSERT_TRUE(rpc.SaveContact(contact, false).ok());
  const std::string dropped = FailureText(rpc.SaveContact(contact, false));
  EXPECT_NE(dropped, "");
  EXPECT_NE(dropped, kNoAnswer);
  EXPECT_EQ(dropped.find("{"), std::string::npos) << dropped;

  EXPECT_EQ(Must(rpc.GetRegistryData()).packageString, "2013.03.1");
  const std::string refused = FailureText(rpc.GetRegistryData());
  EXPECT_NE(TZ20Rpc::GetJsonValue(TZ20Rpc::GetJsonValue(refused, "error"), "message"), "message")
      << refused;

  // After every kind of failure the session goes on.
  EXPECT_EQ(FailureText(rpc.SaveTask(tasks)), "");
}

// The client checks its time-out about once a second while nothing moves, so the answer comes
// well after that.
TEST(RpcAgainstFailingStandin, SlowServerRunsIntoTheClientsTimeOut) {
  StandinProcess server({"--listen", "127.0.0.1:0", "--fault", "Tasks.saveTask:1:slow:3000"});
  ASSERT_TRUE(server.ready());
  TZ20Rpc rpc(server.url(), {std::chrono::seconds(5)});
  ASSERT_TRUE(rpc.Login("demo", "demo").ok());
  const std::string task = TaskRecord(Writable(rpc, "Tasks"), rpc.accountId(), kTaskBody);
  // Only the call under test gets the short time-out: a slow loaded machine must not fail the
  // login before it.
  rpc.SetTimeout(std::chrono::milliseconds(200));
  const Result<std::string> slow = rpc.SaveTask(task);
  EXPECT_EQ(FailureKind(slow), ravlen::ErrorKind::NoAnswer);
  EXPECT_NE(FailureText(slow), "");
  EXPECT_NE(FailureText(slow), kNoAnswer);
  // The client stays usable.
  rpc.SetTimeout(std::chrono::seconds(5));
  EXPECT_TRUE(rpc.GetContainer("Tasks", "shared", "false").ok());
}

}  // namespace
}  // namespace ravlen_integration
