// Our own reading and writing of client connections for the HTTP library: it only bounds each
// single read, so a client sending a byte now and then could keep a worker for ever and send
// headers without end.
#include "connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelmo_standin {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events` or `until` has passed.
bool WaitUntil(int socket, short events, Clock::time_point until) {
  // Recomputes the time left on each pass, so a poll cut short by a signal (EINTR) does not
  // stretch the wait past `until`. Each poll waits at most one minute, which keeps the count
  // within poll's int. Any ready count above 0 returns true, hangups and errors included; the read
  // or write that follows then reports them.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    pollfd p{socket, events, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000 * 60)));
    if (ready > 0) {
      return true;
    }
    if (ready < 0 && errno != EINTR) {
      return false;
    }
  }
}

// When the address cannot be read, `ip` and `port` keep their values. A family other than IPv4 or
// IPv6 gives an empty `ip` and leaves `port` unchanged.
void AddressOf(int socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? getpeername(socket, raw, &size) : getsockname(socket, raw, &size)) != 0) {
    return;
  }
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// One client connection, plain or TLS, on a non-blocking socket. Reads end at the request's
// deadline, and while the headers are read, at the header limit.
class Connection final : public httplib::Stream {
 public:
  // Non-blocking, so every wait goes through WaitUntil with a deadline instead of blocking inside
  // recv, send or OpenSSL.
  Connection(int socket, const ConnectionLimits& limits) : socket_(socket), limits_(limits) {
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
    // An answer goes out in several writes; on a kept connection the last of them must not wait
    // for the client to acknowledge the first.
    int one = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  // Frees only the TLS state; the socket is closed by Close, which ServeConnection always calls.
  ~Connection() override {
    if (tls_ != nullptr) {
      SSL_free(tls_);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Handshake(SSL_CTX* context) {
    // `tls_` is kept even when SSL_set_fd fails, so the destructor frees it. The handshake gets
    // the same deadline as a request and waits in whichever direction OpenSSL asks for.
    tls_ = SSL_new(context);
    if (tls_ == nullptr || SSL_set_fd(tls_, socket_) != 1) {
      return false;
    }
    deadline_ = Clock::now() + limits_.requestDeadline;
    for (;;) {
      // Clears errors left on the thread's OpenSSL error queue, which would otherwise decide what
      // SSL_get_error reports.
      ERR_clear_error();
      const int result = SSL_accept(tls_);
      if (result == 1) {
        return true;
      }
      if (!WaitForTls(SSL_get_error(tls_, result), deadline_)) {
        broken_ = true;
        return false;
      }
    }
  }

  // Whether another request begins before the idle time-out.
  bool NextRequestArrives() {
    // Bytes already buffered, such as a pipelined request, count as an arriving request without
    // any wait.
    return !broken_ && !closeAfterAnswer_ &&
           (Buffered() || WaitUntil(socket_, POLLIN, Clock::now() + limits_.idleTimeout));
  }

  void BeginRequest() {
    // The deadline is set per request, so each request has the whole requestDeadline for its
    // headers and body.
    deadline_ = Clock::now() + limits_.requestDeadline;
    headerBytes_ = 0;
    readingHeaders_ = true;
  }
  void HeadersRead() { readingHeaders_ = false; }
  void CloseAfterAnswer() { closeAfterAnswer_ = true; }
  void Drop() {
    // Shutting down both directions ends the client's waits at once; broken_ makes Close skip the
    // TLS close notice and the draining.
    shutdown(socket_, SHUT_RDWR);
    broken_ = true;
  }
  void Close() {
    if (tls_ != nullptr && !broken_) {
      SSL_shutdown(tls_);  // one try: the close notice is a courtesy
    }
    if (closeAfterAnswer_ && !broken_) {
      // Part of the request is still unread. Closing at once would make the system reset the
      // connection, and the client might lose the answer: let it read first.
      shutdown(socket_, SHUT_WR);
      // Draining is bounded by the shorter limit: with an idle time-out of 5000 ms and a deadline
      // of 10000 ms, it lasts at most 5 s.
      const auto until = Clock::now() + std::min(limits_.idleTimeout, limits_.requestDeadline);
      char discard[16 * 1024];
      while (WaitUntil(socket_, POLLIN, until) && recv(socket_, discard, sizeof discard, 0) > 0) {
      }
    }
    shutdown(socket_, SHUT_RDWR);
    close(socket_);
  }

  // deadline_ is a fixed point in time, so repeated calls by the library do not restart the clock.
  bool is_readable() const override { return Buffered() || WaitUntil(socket_, POLLIN, deadline_); }
  bool is_writable() const override {
    return WaitUntil(socket_, POLLOUT, Clock::now() + limits_.writeTimeout);
  }

  ssize_t read(char* data, size_t size) override {
    if (readingHeaders_) {
      // At the header limit the read fails, and the connection is marked to close after its
      // answer. Reads are clamped so that none crosses the limit: with 8192 allowed and 8000
      // counted, a read of 4096 gets 192 bytes.
      if (headerBytes_ >= limits_.maxHeaderBytes) {
        closeAfterAnswer_ = true;
        return -1;
      }
      size = std::min(size, limits_.maxHeaderBytes - headerBytes_);
    }
    if (begin_ == end_) {
      const ssize_t filled = Fill();
      if (filled <= 0) {
        return filled;
      }
    }
    const size_t count = std::min(size, end_ - begin_);
    std::memcpy(data, buffer_ + begin_, count);
    begin_ += count;
    if (readingHeaders_) {
      headerBytes_ += count;
    }
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* data, size_t size) override {
    // One time limit covers every retry within this call; the count returned may be less than
    // `size`.
    const auto until = Clock::now() + limits_.writeTimeout;
    for (;;) {
      short wanted = POLLOUT;
      if (tls_ != nullptr) {
        ERR_clear_error();
        const int written =
            SSL_write(tls_, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (written > 0) {
          return written;
        }
        const int error = SSL_get_error(tls_, written);
        if (error == SSL_ERROR_WANT_READ) {
          wanted = POLLIN;
        } else if (error != SSL_ERROR_WANT_WRITE) {
          return Fail();
        }
      } else {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which by default ends the process.
        const ssize_t written = send(socket_, data, size, MSG_NOSIGNAL);
        if (written >= 0) {
          return written;
        }
        if (errno == EINTR) {
          continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          return Fail();
        }
      }
      if (!WaitUntil(socket_, wanted, until)) {
        return Fail();
      }
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(socket_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(socket_, false, ip, port);
  }
  int socket() const override { return socket_; }

  bool Resumed() const { return tls_ != nullptr && SSL_session_reused(tls_) == 1; }

 private:
  // SSL_pending counts bytes OpenSSL has decrypted but not yet handed out; poll cannot see them on
  // the socket.
  bool Buffered() const { return begin_ < end_ || (tls_ != nullptr && SSL_pending(tls_) > 0); }

  ssize_t Fail() {
    broken_ = true;
    return -1;
  }

  bool WaitForTls(int error, Clock::time_point until) const {
    if (error == SSL_ERROR_WANT_READ) {
      return WaitUntil(socket_, POLLIN, until);
    }
    if (error == SSL_ERROR_WANT_WRITE) {
      return WaitUntil(socket_, POLLOUT, until);
    }
    return false;
  }

  // Refills the buffer; 0 when the client has closed, -1 on an error or past the deadline.
  ssize_t Fill() {
    // Called only when the buffer is empty. A plain recv of 0 or a TLS close notice means the
    // client has closed.
    begin_ = end_ = 0;
    for (;;) {
      if (tls_ != nullptr) {
        ERR_clear_error();
        const int got = SSL_read(tls_, buffer_, sizeof buffer_);
        if (got > 0) {
          end_ = static_cast<size_t>(got);
          return got;
        }
        const int error = SSL_get_error(tls_, got);
        if (error == SSL_ERROR_ZERO_RETURN) {
          return 0;
        }
        if (!WaitForTls(error, deadline_)) {
          return Fail();
        }
      } else {
        const ssize_t got = recv(socket_, buffer_, sizeof buffer_, 0);
        if (got >= 0) {
          end_ = static_cast<size_t>(got);
          return got;
        }
        if (errno == EINTR) {
          continue;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitUntil(socket_, POLLIN, deadline_)) {
          return Fail();
        }
      }
    }
  }

  int socket_;
  // A reference: the ConnectionLimits passed in must outlive the Connection, as ServeConnection's
  // parameter does.
  const ConnectionLimits& limits_;
  SSL* tls_ = nullptr;
  Clock::time_point deadline_ = Clock::now();
  size_t headerBytes_ = 0;
  bool readingHeaders_ = false;
  bool closeAfterAnswer_ = false;
  bool broken_ = false;
  char buffer_[16 * 1024];
  size_t begin_ = 0, end_ = 0;
};

// Lets the current_connection functions, called from request handling on the same thread, reach
// the connection that thread serves. It is null outside the request loop, and the calls then do
// nothing.
thread_local Connection* t_connection = nullptr;

}  // namespace

void ServeConnection(int socket, SSL_CTX* tls, const ConnectionLimits& limits,
                     const std::function<bool()>& serving, const RequestProcessor& process,
                     const ConnectionNotice& accepted) {
  Connection connection(socket, limits);
  // `accepted` is called once for every connection, before any request is read. It gets true only
  // for a completed TLS handshake that resumed a session.
  const bool ready = tls == nullptr || connection.Handshake(tls);
  accepted(ready && connection.Resumed());
  if (ready) {
    t_connection = &connection;
    // Serves up to maxRequests requests, and `process` is told when it handles the last one (left
    // == 1). The loop also ends when serving() turns false, when no request arrives in time, when
    // processing fails, or when the client asks to close.
    for (size_t left = limits.maxRequests; left > 0 && serving() && connection.NextRequestArrives();
         --left) {
      connection.BeginRequest();
      bool clientCloses = false;
      if (!process(connection, left == 1, clientCloses) || clientCloses) {
        break;
      }
    }
    // Cleared so that a later call on this thread cannot reach this connection after it is
    // destroyed.
    t_connection = nullptr;
  }
  connection.Close();
}

namespace current_connection {

void HeadersRead() {
  if (t_connection != nullptr) {
    t_connection->HeadersRead();
  }
}

void CloseAfterAnswer() {
  if (t_connection != nullptr) {
    t_connection->CloseAfterAnswer();
  }
}

void Drop() {
  if (t_connection != nullptr) {
    t_connection->Drop();
  }
}

}  // namespace current_connection

}  // namespace zelmo_standin
