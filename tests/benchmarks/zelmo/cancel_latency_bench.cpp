// How long a call that waits for a silent server goes on after Cancel(): the time from Cancel()
// to the call's return, as the stop button or Escape meets it (the time printed is the mean,
// slowest_ms the longest of the 20 calls). The server is a listener on loopback that reads each
// request and then sends nothing until the client hangs up.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "zelmo/client/zelmo20_rpc.h"

namespace {

using TClock = std::chrono::steady_clock;

class TSilentServer {
 public:
  TSilentServer() {
    signal(SIGPIPE, SIG_IGN);
    setenv("no_proxy", "127.0.0.1", 1);
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listenFd_, 4) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TSilentServer() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    if (listenFd_ >= 0)
      close(listenFd_);
  }

  bool Listening() const { return port_ != 0; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/json.php"; }
  int Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Until the server has read request number `count` in full.
  void WaitForRequest(int count) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return requests_ >= count; });
  }

 private:
  // Whether the socket became readable within a short wait; false also when stopped.
  bool Readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (const int ready = poll(&p, 1, 50); ready != 0)
        return ready > 0;
    }
    return false;
  }

  void Serve() {
    while (Readable(listenFd_)) {
      const int fd = accept(listenFd_, nullptr, nullptr);
      if (fd < 0)
        continue;
      std::string raw;
      char buffer[4096];
      bool counted = false;
      // Reads until the client hangs up; counts the request once its body is in.
      while (Readable(fd)) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
          break;
        raw.append(buffer, static_cast<size_t>(got));
        const size_t head = raw.find("\r\n\r\n");
        const size_t length = raw.find("Content-Length: ");
        if (!counted && head != std::string::npos && length != std::string::npos &&
            raw.size() >= head + 4 + std::strtoul(raw.c_str() + length + 16, nullptr, 10)) {
          counted = true;
          std::lock_guard lock(mutex_);
          ++requests_;
          arrived_.notify_all();
        }
      }
      close(fd);
    }
  }

  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  int requests_ = 0;
  std::thread thread_;
};

void CancelWaitingCall(benchmark::State& state) {
  TSilentServer server;
  if (!server.Listening()) {
    state.SkipWithError("no loopback listener");
    return;
  }
  ravlen::TZ20Rpc rpc(server.Url(), {std::chrono::seconds(60)});
  double slowest = 0;
  long call = 0;
  for (auto _ : state) {
    const auto pause = std::chrono::milliseconds(state.range(0) * call++);
    const int request = server.Requests() + 1;
    TClock::time_point cancelled;
    std::thread stopper([&] {
      server.WaitForRequest(request);
      std::this_thread::sleep_for(pause);
      cancelled = TClock::now();
      rpc.Cancel();
    });
    const ravlen::Result<std::string> cut = rpc.Call("x", "{}");
    const auto returned = TClock::now();
    stopper.join();
    if (cut.ok() || cut.kind() != ravlen::ErrorKind::Cancelled) {
      state.SkipWithError(cut.ok() ? "the call was not cut" : cut.text().c_str());
      break;
    }
    const double seconds = std::chrono::duration<double>(returned - cancelled).count();
    slowest = std::max(slowest, seconds);
    state.SetIterationTime(seconds);
    rpc.Rearm();
  }
  state.counters["slowest_ms"] = slowest * 1000;
}

// The argument spreads the moments of the stop: the n-th one comes n times that many
// milliseconds after the server has the request (0: each at once).
BENCHMARK(CancelWaitingCall)
    ->Arg(0)
    ->Arg(50)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
