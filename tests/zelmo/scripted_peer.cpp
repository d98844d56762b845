#include "tests/zelmo/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace ravlen::test {
namespace {

// Reads and writes either plainly or through TLS, with a poll so a stop request is noticed.
class TConnection {
 public:
  TConnection(int fd, SSL* ssl, const std::atomic<bool>& stop) : fd_(fd), ssl_(ssl), stop_(stop) {}

  // Appends what arrives; false at the end of the stream, on an error or when stopped.
  bool ReadSome(std::string& into) {
    char buffer[4096];
    for (;;) {
      if (stop_)
        return false;
      if (!ssl_ || SSL_pending(ssl_) == 0) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, 50);
        if (ready == 0)
          continue;
        if (ready < 0)
          return false;
      }
      const int got = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer)
                           : static_cast<int>(recv(fd_, buffer, sizeof buffer, 0));
      if (got <= 0)
        return false;
      into.append(buffer, static_cast<size_t>(got));
      return true;
    }
  }

  void Write(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const int n =
          ssl_
              ? SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
              : static_cast<int>(send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
      if (n <= 0)
        return;
      sent += static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  SSL* ssl_;
  const std::atomic<bool>& stop_;
};

size_t ContentLength(const std::string& head) {
  std::string lower = head;
  for (auto& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos)
    return 0;
  return std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

std::string HttpAnswer(const std::string& body, const std::string& extraHeaders,
                       const std::string& statusLine) {
  return statusLine + "\r\nContent-Type: application/json\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string TRawRequest::requestLine() const {
  return raw.substr(0, raw.find("\r\n"));
}

std::vector<std::string> TRawRequest::headerLines() const {
  std::vector<std::string> lines;
  const size_t end = raw.find("\r\n\r\n");
  size_t at = raw.find("\r\n");
  while (at != std::string::npos && at < end) {
    const size_t next = raw.find("\r\n", at + 2);
    lines.push_back(raw.substr(at + 2, next - at - 2));
    at = next;
  }
  return lines;
}

std::string TRawRequest::body() const {
  const size_t end = raw.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

bool TRawRequest::Has(const std::string& name) const {
  for (const auto& line : headerLines()) {
    if (line.rfind(name + ":", 0) == 0)
      return true;
  }
  return false;
}

std::string TRawRequest::Value(const std::string& name) const {
  for (const auto& line : headerLines()) {
    if (line.rfind(name + ": ", 0) == 0)
      return line.substr(name.size() + 2);
  }
  return {};
}

TScriptedPeer::TScriptedPeer(std::vector<TPeerStep> script, SSL_CTX* tls)
    : script_(std::move(script)), tls_(tls) {
  // A client that hangs up early must not end the test process through SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // The client honours proxy settings from the environment; the peer is only reachable directly.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0)
    throw std::runtime_error("socket");
  const int yes = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, 16) != 0) {
    close(listenFd_);
    throw std::runtime_error("bind/listen");
  }
  socklen_t length = sizeof address;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TScriptedPeer::~TScriptedPeer() {
  stop_ = true;
  thread_.join();
  close(listenFd_);
}

std::string TScriptedPeer::Url(const std::string& host, const std::string& path,
                               const std::string& scheme) const {
  const std::string s = scheme.empty() ? (tls_ ? "https" : "http") : scheme;
  return s + "://" + host + ":" + std::to_string(port_) + path;
}

std::vector<TRawRequest> TScriptedPeer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TScriptedPeer::Serve() {
  size_t next = 0;
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0)
      continue;
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0)
      continue;
    ++connections_;
    const TPeerStep& step = script_.empty() ? TPeerStep::Answer(HttpAnswer("{}"))
                                            : script_[std::min(next, script_.size() - 1)];
    ++next;
    Handle(fd, step);
    close(fd);
  }
}

void TScriptedPeer::Handle(int fd, const TPeerStep& step) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      return;
    }
  }
  TConnection connection(fd, ssl, stop_);
  std::string raw;
  size_t headEnd = std::string::npos;
  while ((headEnd = raw.find("\r\n\r\n")) == std::string::npos) {
    if (!connection.ReadSome(raw))
      break;
  }
  if (headEnd != std::string::npos) {
    const size_t want = headEnd + 4 + ContentLength(raw.substr(0, headEnd));
    while (raw.size() < want && connection.ReadSome(raw)) {
    }
  }
  // A client that hung up after the handshake sent no request at all.
  if (!raw.empty()) {
    std::lock_guard lock(mutex_);
    requests_.push_back({raw});
  }
  switch (step.action) {
    case TPeerStep::TAction::Answer:
      connection.Write(step.bytes);
      break;
    case TPeerStep::TAction::DropSilent:
      break;
    case TPeerStep::TAction::Trickle: {
      const size_t piece = (step.bytes.size() + step.pieces - 1) / step.pieces;
      for (size_t at = 0; at < step.bytes.size() && !stop_; at += piece) {
        if (at > 0)
          std::this_thread::sleep_for(step.pause);
        connection.Write(step.bytes.substr(at, piece));
      }
      break;
    }
    case TPeerStep::TAction::KeepOpen: {
      connection.Write(step.bytes);
      std::string rest;
      while (connection.ReadSome(rest)) {
      }
      if (!stop_)
        ++closedByClient_;
      break;
    }
    case TPeerStep::TAction::Hold:
      while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
          char sink[256];
          if (recv(fd, sink, sizeof sink, 0) <= 0)
            break;
        }
      }
      break;
  }
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
}

SSL_CTX* MakeServerTls(const std::string& certFile, const std::string& keyFile) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("cannot load " + certFile);
  }
  return ctx;
}

}  // namespace ravlen::test
