#include "latency_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <string>

namespace ravlen_bench {

namespace {

using Clock = std::chrono::steady_clock;

// One direction of a link: what was read, each piece with the time it is due at the far end.
class DelayLine {
 public:
  void Push(std::string bytes, Clock::time_point due) {
    {
      std::lock_guard lock(mutex_);
      pieces_.push_back({std::move(bytes), due});
    }
    changed_.notify_one();
  }
  // The next piece once it is due; an empty one marks the end.
  std::string Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pieces_.empty(); });
    const Clock::time_point due = pieces_.front().due;
    lock.unlock();
    std::this_thread::sleep_until(due);
    lock.lock();
    std::string bytes = std::move(pieces_.front().bytes);
    pieces_.pop_front();
    return bytes;
  }

 private:
  struct Piece {
    std::string bytes;
    Clock::time_point due;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;
};

void NoDelay(int socket) {
  int one = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Reads `from` into `line` until the end, each piece due half a round trip later.
void Read(int from, DelayLine& line, std::chrono::milliseconds oneWay) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) {
      line.Push({}, Clock::now() + oneWay);
      return;
    }
    line.Push(std::string(buffer, static_cast<size_t>(got)), Clock::now() + oneWay);
  }
}

// Writes what `line` delivers to `to`; at its end, passes the close on.
void Write(DelayLine& line, int to) {
  for (;;) {
    const std::string bytes = line.Pop();
    if (bytes.empty()) {
      shutdown(to, SHUT_WR);
      return;
    }
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t sent = send(to, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) {
        shutdown(to, SHUT_RDWR);
        // Drains the line, so that its reader is not left writing into it for ever.
        while (!line.Pop().empty()) {
        }
        return;
      }
      at += static_cast<size_t>(sent);
    }
  }
}

}  // namespace

LatencyRelay::LatencyRelay(int targetPort, std::chrono::milliseconds roundTrip)
    : targetPort_(targetPort), roundTrip_(roundTrip) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, SOMAXCONN) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("the relay cannot listen");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

LatencyRelay::~LatencyRelay() {
  stop_ = true;
  shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  close(listener_);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (int socket : sockets_) {
      shutdown(socket, SHUT_RDWR);
    }
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void LatencyRelay::Accept() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      continue;
    }
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) {
      continue;
    }
    ++connections_;
    std::lock_guard lock(mutex_);
    sockets_.push_back(client);
    threads_.emplace_back([this, client] { Serve(client); });
  }
}

void LatencyRelay::Serve(int client) {
  // The handshake's round trip: nothing the client sent goes on before it is over.
  std::this_thread::sleep_for(roundTrip_);
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(targetPort_));
  if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (server >= 0) {
      close(server);
    }
    Forget({client});
    return;
  }
  {
    std::lock_guard lock(mutex_);
    sockets_.push_back(server);
  }
  NoDelay(client);
  NoDelay(server);
  const std::chrono::milliseconds oneWay = roundTrip_ / 2;
  DelayLine up, down;
  std::thread upWriter([&] { Write(up, server); });
  std::thread downWriter([&] { Write(down, client); });
  std::thread downReader([&] { Read(server, down, oneWay); });
  Read(client, up, oneWay);
  downReader.join();
  upWriter.join();
  downWriter.join();
  Forget({client, server});
}

void LatencyRelay::Forget(std::initializer_list<int> sockets) {
  std::lock_guard lock(mutex_);
  for (int socket : sockets) {
    std::erase(sockets_, socket);
    close(socket);
  }
}

}  // namespace ravlen_bench
