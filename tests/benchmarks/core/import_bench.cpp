// Import benchmark: a generated mailbox (contacts, a tenth with pictures; appointments, 30 %
// series with their deleted and changed occurrences; tasks) is read once, then imported into
// the stand-in server by the import run, over HTTP and over HTTPS, each time beside a bare
// libcurl loop that sends the same requests to a fresh server in the same run. It reports
// entries per second for both and their ratio: what the run costs beyond the requests it must
// make. Each side gets a server of its own, so neither meets the other's records; both send
// contacts without the duplicate check, since generated names repeat.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bare_curl_loop.h"
#include "core/container_list.h"
#include "core/import_run.h"
#include "generated_import.h"
#include "reader/outlook.h"
#include "sources/mailbox/mailbox_application.h"
#include "tests/support/process_figures.h"
#include "tests/tools/zelmo-standin/support/standin_process.h"
#include "tools/mailbox-generator/generator.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace {

using Clock = std::chrono::steady_clock;
using ravlen::bench::Folder;
using ravlen::bench::ReadMailbox;
using ravlen::bench::SentEntries;
using ravlen::bench::Unattended;

struct Settings {
  std::filesystem::path workFolder = RAVLEN_BENCH_WORK_FOLDER;
  // Each side is measured this often, in turns, and its best round counts: on a shared
  // machine the other rounds mostly measure the neighbours.
  int rounds = 2;
  ravlen::generator::GeneratorOptions mailbox{.contacts = 3000,
                                              .pictureShare = 0.1,
                                              .appointments = 2000,
                                              .seriesShare = 0.3,
                                              .tasks = 1000,
                                              .seed = 1};
};

std::filesystem::path EnsureMailbox(const Settings& s) {
  const auto& m = s.mailbox;
  const std::filesystem::path path =
      s.workFolder / ("import-" + std::to_string(m.contacts) + "-" +
                      std::to_string(m.appointments) + "-" + std::to_string(m.tasks) + ".json");
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(s.workFolder);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ravlen::generator::WriteMailbox(out, m);
  }
  return path;
}

std::unique_ptr<standin_test::StandinProcess> StartServer(bool tls, standin_test::TempPath& db) {
  std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--db", db.path()};
  if (tls) {
    const std::string certs = RAVLEN_TEST_CERT_DIR;
    args.insert(args.end(), {"--tls-cert", certs + "/localhost.pem", "--tls-key",
                             certs + "/localhost-key.pem"});
  }
  auto server = std::make_unique<standin_test::StandinProcess>(args);
  if (!server->ready()) {
    throw std::runtime_error("the stand-in did not start:\n" + server->StderrText());
  }
  return server;
}

struct Figures {
  double seconds = 0;
  double cpu = 0;
  std::size_t failed = 0;
};

Figures MeasureRun(const std::string& url, const std::vector<Folder>& folders) {
  ravlen::TZ20RpcOptions options;
  options.caFile = std::string(RAVLEN_TEST_CERT_DIR) + "/ca.pem";
  ravlen::TZ20Rpc rpc(url, options);
  const ravlen::Result<std::string> login = rpc.Login("demo", "demo");
  if (!login.ok()) {
    throw std::runtime_error("login failed: " + login.text());
  }
  Figures f;
  Unattended progress;
  for (const Folder& folder : folders) {
    ravlen::ContainerList personal;
    ravlen::BuildContainerList(
        ravlen::QueryContainers(rpc, folder.tab, ravlen::ContainerType::Personal).value_or(""),
        personal, false);
    ravlen::ImportOptions options;
    options.tab = folder.tab;
    options.TargetContainerId = personal.at(0).id;
    // Generated names repeat; every contact should be stored, as in the bare loop.
    options.duplicateCheck = false;
    ravlen::ImportRun run(rpc, progress, options);
    const auto start = Clock::now();
    const double cpuStart = ravlen::test::CpuSeconds();
    run.Run(folder.items);
    f.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    f.cpu += ravlen::test::CpuSeconds() - cpuStart;
  }
  f.failed = progress.failed;
  (void)rpc.Logout();
  return f;
}

Figures MeasureBareLoop(const std::string& url, bool tls, const std::vector<Folder>& folders) {
  ravlen_bench::BareCurlLoop loop(url, tls ? std::string(RAVLEN_TEST_CERT_DIR) + "/ca.pem" : "");
  if (!loop.Login("demo", "demo")) {
    throw std::runtime_error("the bare loop's login failed");
  }
  Figures f;
  for (const Folder& folder : folders) {
    const std::string target = loop.PersonalTarget(folder.tab);
    const auto start = Clock::now();
    const double cpuStart = ravlen::test::CpuSeconds();
    f.failed += loop.Send(folder.items, folder.tab, target);
    f.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    f.cpu += ravlen::test::CpuSeconds() - cpuStart;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto count = [&] { return static_cast<std::uint32_t>(std::stoul(argv[++i])); };
    if (arg == "--contacts" && i + 1 < argc) {
      s.mailbox.contacts = count();
    } else if (arg == "--appointments" && i + 1 < argc) {
      s.mailbox.appointments = count();
    } else if (arg == "--tasks" && i + 1 < argc) {
      s.mailbox.tasks = count();
    } else if (arg == "--rounds" && i + 1 < argc) {
      s.rounds = std::max(1, std::stoi(argv[++i]));
    } else if (arg == "--work-folder" && i + 1 < argc) {
      s.workFolder = argv[++i];
    } else {
      std::cerr << "Usage: ravlen-import-bench [--contacts N] [--appointments N] [--tasks N] "
                   "[--rounds N] [--work-folder DIR]\n";
      return 2;
    }
  }
  try {
    // The pictures the read saves go to the work folder and are removed at the end.
    const std::filesystem::path pictures = s.workFolder / "pictures";
    std::filesystem::create_directories(pictures);
    ravlen::PictureFolder pictureFolder(pictures.string() + "/");

    const std::vector<Folder> folders = ReadMailbox(EnsureMailbox(s), pictureFolder);
    const std::size_t requests = SentEntries(folders);
    std::printf(
        "%u contacts (%.0f %% with pictures), %u appointments (%.0f %% series), %u tasks:"
        " %zu requests\n",
        s.mailbox.contacts, s.mailbox.pictureShare * 100, s.mailbox.appointments,
        s.mailbox.seriesShare * 100, s.mailbox.tasks, requests);
    std::printf("%-6s %-14s %10s %12s %12s %8s\n", "", "", "seconds", "entries/s", "CPU s",
                "failed");
    for (const bool tls : {false, true}) {
      Figures run, loop;
      for (int round = 0; round < s.rounds; ++round) {
        standin_test::TempPath runDb(".db");
        standin_test::TempPath loopDb(".db");
        Figures f;
        {
          const auto server = StartServer(tls, runDb);
          f = MeasureRun(server->url(), folders);
        }
        run = round == 0 || f.seconds < run.seconds ? f : run;
        {
          const auto server = StartServer(tls, loopDb);
          f = MeasureBareLoop(server->url(), tls, folders);
        }
        loop = round == 0 || f.seconds < loop.seconds ? f : loop;
      }
      const char* protocol = tls ? "HTTPS" : "HTTP";
      const double runRate = requests / run.seconds;
      const double loopRate = requests / loop.seconds;
      std::printf("%-6s %-14s %10.2f %12.1f %12.2f %8zu\n", protocol, "import run", run.seconds,
                  runRate, run.cpu, run.failed);
      std::printf("%-6s %-14s %10.2f %12.1f %12.2f %8zu\n", protocol, "bare curl loop",
                  loop.seconds, loopRate, loop.cpu, loop.failed);
      std::printf("%-6s ratio run / loop: %.2f\n", protocol, runRate / loopRate);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::cerr << "ravlen-import-bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
