#include "tests/zelmo/loopback_socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <mutex>
#include <stdexcept>
#include <utility>

namespace ravlen::test {
namespace {

#ifdef _WIN32
using TLength = int;
constexpr int kNoSignal = 0;
void StartSockets() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}
int PollOne(TSocketHandle handle, int ms) {
  WSAPOLLFD p{static_cast<SOCKET>(handle), POLLRDNORM, 0};
  return WSAPoll(&p, 1, ms);
}
#else
using TLength = socklen_t;
constexpr int kNoSignal = MSG_NOSIGNAL;
void StartSockets() {}
int PollOne(TSocketHandle handle, int ms) {
  pollfd p{handle, POLLIN, 0};
  return poll(&p, 1, ms);
}
#endif

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

TSocket& TSocket::operator=(TSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.Release();
  }
  return *this;
}

bool TSocket::valid() const {
  return handle_ != kInvalid;
}

TSocketHandle TSocket::Release() {
  return std::exchange(handle_, kInvalid);
}

void TSocket::Close() {
  if (!valid())
    return;
#ifdef _WIN32
  closesocket(static_cast<SOCKET>(handle_));
#else
  close(handle_);
#endif
  handle_ = kInvalid;
}

TSocket TSocket::Loopback(bool listening) {
  StartSockets();
  TSocket socket(static_cast<TSocketHandle>(::socket(AF_INET, SOCK_STREAM, 0)));
  if (!socket.valid())
    throw std::runtime_error("socket");
#ifndef _WIN32
  // A port that a test of a moment ago left in TIME_WAIT may be taken again at once.
  const int yes = 1;
  setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  sockaddr_in address = LoopbackAddress(0);
  if (bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && listen(socket.get(), 16) != 0))
    throw std::runtime_error("bind/listen");
  return socket;
}

std::uint16_t TSocket::Port() const {
  sockaddr_in address{};
  TLength length = sizeof address;
  getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

bool TSocket::WaitReadable(int ms) const {
  return PollOne(handle_, ms) > 0;
}

TSocket TSocket::Accept() const {
  return TSocket(static_cast<TSocketHandle>(accept(handle_, nullptr, nullptr)));
}

TSocket TSocket::Connect(std::uint16_t port) {
  StartSockets();
  TSocket socket(static_cast<TSocketHandle>(::socket(AF_INET, SOCK_STREAM, 0)));
  sockaddr_in address = LoopbackAddress(port);
  if (!socket.valid() ||
      connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return TSocket();
  return socket;
}

long TSocket::Receive(char* buffer, std::size_t size) const {
  return static_cast<long>(recv(handle_, buffer, static_cast<int>(size), 0));
}

bool TSocket::SendAll(const std::string& bytes) const {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const long n = static_cast<long>(
        send(handle_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), kNoSignal));
    if (n <= 0)
      return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace ravlen::test
