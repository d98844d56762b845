#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ravlen_bench {

// Forwards TCP from a loopback port of its own to a target port on loopback, as if the two were
// a network apart: every chunk is delivered half a round trip after it arrived, in order, in
// each direction, and a new connection carries data only after one round trip more, as a real
// TCP handshake costs. Counts the connections it accepted.
class LatencyRelay {
 public:
  LatencyRelay(int targetPort, std::chrono::milliseconds roundTrip);
  ~LatencyRelay();
  LatencyRelay(const LatencyRelay&) = delete;
  LatencyRelay& operator=(const LatencyRelay&) = delete;

  int port() const { return port_; }
  std::size_t connections() const { return connections_; }

 private:
  struct Link;
  void Accept();
  void Serve(int client);
  void Forget(std::initializer_list<int> sockets);

  int targetPort_;
  std::chrono::milliseconds roundTrip_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<std::size_t> connections_ = 0;
  std::mutex mutex_;
  std::vector<int> sockets_;  // of the links, shut down when the relay stops
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace ravlen_bench
