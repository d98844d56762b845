#pragma once

// TCP on 127.0.0.1 for the tests, over POSIX sockets or Winsock: the little that the scripted
// peer, the companion on the Linux side and the tests need, the same on both.

#include <cstdint>
#include <string>

namespace ravlen::test {

#ifdef _WIN32
using TSocketHandle = std::uintptr_t;
#else
using TSocketHandle = int;
#endif

// An owned socket, closed with the object.
class TSocket {
 public:
  TSocket() = default;
  explicit TSocket(TSocketHandle handle) : handle_(handle) {}
  ~TSocket() { Close(); }
  TSocket(TSocket&& other) noexcept : handle_(other.Release()) {}
  TSocket& operator=(TSocket&& other) noexcept;
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  bool valid() const;
  TSocketHandle get() const { return handle_; }
  TSocketHandle Release();
  void Close();

  // A socket bound to 127.0.0.1 on a free port; listening unless told otherwise (bound but not
  // listening, nobody can take the port, and a connection to it is refused).
  static TSocket Loopback(bool listening = true);
  std::uint16_t Port() const;

  // Whether the socket can be read (or accepted on) within `ms`; false on a time-out or error.
  bool WaitReadable(int ms) const;
  TSocket Accept() const;
  static TSocket Connect(std::uint16_t port);
  // What recv gives: the number of bytes, 0 at the end, below 0 on an error.
  long Receive(char* buffer, std::size_t size) const;
  // Everything, or false when the other side went away.
  bool SendAll(const std::string& bytes) const;

 private:
  TSocketHandle handle_ = kInvalid;
#ifdef _WIN32
  static constexpr TSocketHandle kInvalid = ~TSocketHandle{0};
#else
  static constexpr TSocketHandle kInvalid = -1;
#endif
};

}  // namespace ravlen::test
