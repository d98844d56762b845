// Latency benchmark: a generated mailbox imported over HTTPS into the stand-in server, directly
// and through a relay that puts a network's round trip between client and server. Reports the
// time, the entries per second, the connections the server accepted, the limit (the direct time
// plus one round trip per call) against the measured time, and the server's CPU time per entry.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/container_list.h"
#include "core/import_run.h"
#include "generated_import.h"
#include "latency_relay.h"
#include "reader/outlook.h"
#include "tests/support/process_figures.h"
#include "tests/support/scoped_env.h"
#include "tests/tools/zelmo-standin/support/standin_process.h"
#include "tools/mailbox-generator/generator.h"
#include "zelmo/client/server_address.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace {

using Clock = std::chrono::steady_clock;
using ravlen::bench::Folder;
using ravlen::bench::ReadMailbox;
using ravlen::bench::SentEntries;
using ravlen::bench::Unattended;

// The server's stderr grows over its whole life, so callers take the difference of two counts;
// each line ending in " ms" counts as one call.
std::size_t LoggedCalls(const standin_test::StandinProcess& server) {
  std::istringstream in(server.StderrText());
  std::size_t calls = 0;
  for (std::string line; std::getline(in, line);) {
    calls += line.ends_with(" ms") ? 1 : 0;
  }
  return calls;
}

struct Figures {
  double seconds = 0;
  std::size_t calls = 0;
  std::size_t connections = 0;
  double serverCpu = 0;
  std::size_t failed = 0;
};

// Each call starts its own server with a fresh database, so no measurement meets another's records
// and the connection count covers this run only.
Figures Measure(const std::vector<Folder>& folders, std::chrono::milliseconds roundTrip) {
  standin_test::TempPath db(".db");
  const std::string certs = RAVLEN_TEST_CERT_DIR;
  standin_test::StandinProcess server({"--listen", "127.0.0.1:0", "--db", db.path(), "--tls-cert",
                                       certs + "/localhost.pem", "--tls-key",
                                       certs + "/localhost-key.pem"});
  if (!server.ready()) {
    throw std::runtime_error("the stand-in did not start:\n" + server.StderrText());
  }
  std::unique_ptr<ravlen_bench::LatencyRelay> relay;
  std::string url = server.url();
  // A positive round trip puts the relay between client and server, and the client talks only to
  // the relay's port.
  if (roundTrip.count() > 0) {
    relay = std::make_unique<ravlen_bench::LatencyRelay>(server.port(), roundTrip);
    url = "https://127.0.0.1:" + std::to_string(relay->port()) + "/index.php";
  } else {
    url = server.url();
  }
  Figures f;
  ravlen::TZ20RpcOptions options;
  options.caFile = std::string(RAVLEN_TEST_CERT_DIR) + "/ca.pem";
  ravlen::TZ20Rpc rpc(url, options);
  const ravlen::Result<std::string> login = rpc.Login("demo", "demo");
  if (!login.ok()) {
    throw std::runtime_error("login failed: " + login.text());
  }
  Unattended progress;
  std::vector<std::string> targets;
  // Containers are looked up before the clock starts, so these queries count neither in the time
  // nor in the calls.
  for (const Folder& folder : folders) {
    ravlen::ContainerList personal;
    ravlen::BuildContainerList(
        ravlen::QueryContainers(rpc, folder.tab, ravlen::ContainerType::Personal).value_or(""),
        personal, false);
    targets.push_back(personal.at(0).id);
  }
  // The baseline taken here also leaves the login out of the call count.
  const std::size_t callsBefore = LoggedCalls(server);
  const double cpuBefore = ravlen::test::CpuSecondsOf(server.pid());
  const auto start = Clock::now();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    ravlen::ImportOptions options;
    options.tab = folders[i].tab;
    options.TargetContainerId = targets[i];
    options.duplicateCheck = false;  // generated names repeat
    ravlen::ImportRun run(rpc, progress, options);
    run.Run(folders[i].items);
  }
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  f.serverCpu = ravlen::test::CpuSecondsOf(server.pid()) - cpuBefore;
  (void)rpc.Logout();
  // The log line of the last call may follow its answer by a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The logout is the one logged call after the timed part, so it is subtracted.
  f.calls = LoggedCalls(server) - callsBefore - 1;  // without the logout
  f.connections = standin_test::AcceptedConnections(db.path());
  f.failed = progress.failed;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  ravlen::generator::GeneratorOptions mailbox{.contacts = 500,
                                              .pictureShare = 0.1,
                                              .appointments = 350,
                                              .seriesShare = 0.3,
                                              .tasks = 200,
                                              .seed = 1};
  // --rtt replaces both defaults with a single round trip.
  std::vector<int> roundTrips = {20, 80};
  std::filesystem::path work = RAVLEN_BENCH_WORK_FOLDER;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rtt" && i + 1 < argc) {
      roundTrips = {std::stoi(argv[++i])};
    } else if (arg == "--work-folder" && i + 1 < argc) {
      work = argv[++i];
    } else {
      std::cerr << "Usage: ravlen-latency-bench [--rtt MS] [--work-folder DIR]\n";
      return 2;
    }
  }
  try {
    const std::filesystem::path pictures = work / "pictures";
    std::filesystem::create_directories(pictures);
    ravlen::PictureFolder pictureFolder(pictures.string() + "/");
    // Keeps requests to the local server away from any proxy set in the environment, for the scope
    // of the run.
    const ravlen::test::ScopedEnv noProxy("no_proxy", "127.0.0.1,localhost");
    // The mailbox is generated once and reused by later runs.
    const std::filesystem::path file = work / "latency-1050.json";
    if (!std::filesystem::exists(file)) {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      ravlen::generator::WriteMailbox(out, mailbox);
    }
    const std::vector<Folder> folders = ReadMailbox(file, pictureFolder);
    const std::size_t entries = SentEntries(folders);
    std::printf("%zu entries over HTTPS\n", entries);
    std::printf("%-12s %9s %10s %6s %12s %9s %8s %14s\n", "", "seconds", "entries/s", "calls",
                "connections", "limit s", "ratio", "server ms/entry");
    const Figures direct = Measure(folders, std::chrono::milliseconds(0));
    // ratio is limit / measured time. For example, a 40 s run against a 32 s limit gives 0.8, and
    // the closer it is to 1, the more of the time is plain round trips.
    const auto row = [&](const char* name, const Figures& f, double limit) {
      std::printf("%-12s %9.2f %10.1f %6zu %12zu %9.2f %8.2f %14.3f%s\n", name, f.seconds,
                  entries / f.seconds, f.calls, f.connections, limit, limit / f.seconds,
                  1000 * f.serverCpu / entries, f.failed ? "  (failures!)" : "");
      std::fflush(stdout);
    };
    row("direct", direct, direct.seconds);
    for (const int rtt : roundTrips) {
      const Figures f = Measure(folders, std::chrono::milliseconds(rtt));
      const std::string name = "RTT " + std::to_string(rtt) + " ms";
      // The limit adds one round trip per call to the direct time: with 10 s direct, 1100 calls
      // and 20 ms, it is 10 + 1100 × 0.02 = 32 s.
      row(name.c_str(), f, direct.seconds + f.calls * rtt / 1000.0);
    }
  } catch (const std::exception& e) {
    std::cerr << "ravlen-latency-bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
