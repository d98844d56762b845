// How many contacts per second the import can send one after another: each call is a new
// connection (and, over HTTPS, a new handshake), as the client makes them. The stand-in keeps
// its data in a database file, as a person trying the program would run it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <optional>

#include "tests/integration/import_records.h"
#include "tests/tools/zelmo-standin/support/standin_process.h"
#include "tools/zelmo-standin/json.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace {

using ravlen::TZ20Rpc;
using standin_test::StandinProcess;
using standin_test::TempPath;

void SaveContacts(benchmark::State& state, bool tls) {
  std::vector<std::string> args = {"--listen", "127.0.0.1:0"};
  TempPath db(".db");
  args.insert(args.end(), {"--db", db.path()});
  std::string host = "127.0.0.1";
  ravlen::TZ20RpcOptions options;
  if (tls) {
#ifdef RAVLEN_TEST_CERT_DIR
    const std::string dir = RAVLEN_TEST_CERT_DIR;
    args.insert(args.end(),
                {"--tls-cert", dir + "/localhost.pem", "--tls-key", dir + "/localhost-key.pem"});
    options.caFile = dir + "/ca.pem";
    host = "localhost";
#else
    state.SkipWithError("built without the test certificates");
    return;
#endif
  }
  StandinProcess server(args);
  if (!server.ready()) {
    state.SkipWithError("the stand-in did not start");
    return;
  }
  const std::string url = std::string(tls ? "https://" : "http://") + host + ":" +
                          std::to_string(server.port()) + "/index.php";
  TZ20Rpc rpc(url, options);
  if (!rpc.Login("demo", "demo").ok()) {
    state.SkipWithError("login failed");
    return;
  }
  std::string container;
  for (const auto& c : zelmo_standin::Json::parse(
           rpc.GetContainer("Addressbook", "personal", rpc.accountId()).value_or("[]"))) {
    container = c["id"];
  }
  long n = 0;
  for (auto _ : state) {
    // Different names each time, so the duplicate check looks but never refuses.
    const std::string record = ravlen_integration::ContactRecord(
        container, rpc.accountId(),
        ravlen_integration::ContactBody("Muster", "Erika " + std::to_string(n++), "Beispiel GmbH",
                                        false));
    const ravlen::Result<std::string> saved = rpc.SaveContact(record, true);
    if (!saved.ok()) {
      state.SkipWithError(saved.text().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(SaveContacts, http, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SaveContacts, https, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
