// zelmo-standin: a stand-in Zelmo 2.0 server for tests, the demo and trying the program out.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "command_line.h"
#include "dump.h"
#include "http_frontend.h"
#include "service.h"
#include "storage.h"

namespace {

using namespace zelmo_standin;

// Opens the store, makes sure each user named on the command line has an account with a hashed
// password, then builds the service and the HTTP side and binds. The main thread then waits for a
// stop signal while a second thread serves. It returns 0 after a stop and 1 when any
// std::exception escapes, for example when binding fails.
int Serve(const CommandLine& line) {
  // SIGINT and SIGTERM are taken by sigwait below; every thread started later inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The signals must be blocked before the server thread is created, so that they stay pending for
  // sigwait and no thread takes their default action, which would end the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    Storage storage(line.db);
    for (const UserArg& user : line.users) {
      storage.EnsureAccount(user.login, user.displayName, HashPassword(user.password));
    }
    StandinService service(storage, ServiceConfig{line.release, line.faults});
    // One mutex serves both sinks, so request lines and connection lines written from different
    // threads never mix on stderr.
    std::mutex logMutex;
    HttpFrontend frontend(
        service, line.listen,
        [&logMutex](const std::string& entry) {
          std::lock_guard lock(logMutex);
          std::cerr << entry << '\n';
        },
        [&logMutex](std::size_t number, bool resumed) {
          std::lock_guard lock(logMutex);
          std::cerr << "connection " << number << (resumed ? " (TLS session resumed)" : "") << '\n';
        });
    frontend.Bind();
    std::cout << "listening on " << frontend.Url() << std::endl;

    // The server thread sets this once Run returns, and the stop loop below polls it.
    std::atomic<bool> finished = false;
    std::thread server([&] {
      frontend.Run();
      finished = true;
      kill(getpid(), SIGTERM);  // wakes the sigwait below if serving ended by itself
    });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // stop() only reaches a server that has started listening; repeat until it has.
    while (!finished) {
      // Stop is called again every 20 ms until the server thread reports that Run has returned.
      frontend.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.join();
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "zelmo-standin: " << error.what() << '\n';
    return 1;
  }
}

// Opens the store read-only and writes either the connection records or the records of
// line.application to stdout; returns 1 if an exception escapes.
int Dump(const CommandLine& line) {
  try {
    Storage storage(line.db, /*readOnly=*/true);
    if (line.connections) {
      DumpConnections(storage, std::cout);
    } else {
      DumpStorage(storage, line.application, std::cout);
    }
    std::cout.flush();
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "zelmo-standin: " << error.what() << '\n';
    return 1;
  }
}

}  // namespace

// Exit codes are 2 for a usage error (printed together with the usage text), 0 for help, and
// otherwise whatever Dump or Serve returns.
int main(int argc, char** argv) {
  CommandLine line;
  try {
    // When the users variable is unset, nullopt is passed, which parsing can tell apart from an
    // empty value.
    const char* users = std::getenv(kUsersVariable);
    line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                            users != nullptr ? std::optional<std::string>(users) : std::nullopt);
  } catch (const UsageError& error) {
    std::cerr << "zelmo-standin: " << error.what() << "\n\n" << UsageText();
    return 2;
  }
  switch (line.command) {
    case CommandLine::Command::kHelp:
      std::cout << UsageText();
      return 0;
    case CommandLine::Command::kDump:
      return Dump(line);
    case CommandLine::Command::kServe:
      break;
  }
  // Reached only for kServe, since the other two cases return inside the switch.
  return Serve(line);
}
