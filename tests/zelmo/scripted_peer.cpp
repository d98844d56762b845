/*
 * A loopback test server that answers each incoming request with the next step of a fixed script,
 * either plainly or over TLS. On non-Windows builds OpenSSL does the handshake in-process; on
 * Windows a companion process fronts TLS and forwards to the plain listener, and the port it
 * reports replaces the listener's. The constructor starts a background thread that accepts
 * connections one after another, reads each request's head and Content-Length body, records the
 * raw bytes under a mutex and performs the step. Past the end of the script the last step repeats,
 * and an empty script answers "{}". The destructor sets the stop flag and joins the thread.
 */
#include "tests/zelmo/scripted_peer.h"

#ifdef _WIN32
#include "tests/zelmo/linux_companion.h"
#else
#include <openssl/ssl.h>

#include <csignal>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace ravlen::test {

#ifdef _WIN32
// The handshake happens in the companion; the peer itself stays plain.
struct TScriptedPeer::TTls {
  // Started with the mode, certificate, key and target port; the constructor reads the listening
  // port from its output line.
  TLinuxCompanion front;
  explicit TTls(const TPeerTls& files, std::uint16_t target)
      : front({files.newestTls11 ? "tls11-front" : "tls-front", files.certFile, files.keyFile,
               std::to_string(target)}) {}
  using TSession = void*;
  // Returns no session, so TConnection stays plain; the companion has already ended TLS.
  TSession Accept(const TSocket&) { return nullptr; }
  static void End(TSession) {}
};
#else
struct TScriptedPeer::TTls {
  SSL_CTX* context = nullptr;
  explicit TTls(const TPeerTls& files, std::uint16_t) {
    context = SSL_CTX_new(TLS_server_method());
    // SSL_CTX_free accepts nullptr, so the cleanup also covers a failed SSL_CTX_new.
    if (!context || SSL_CTX_use_certificate_chain_file(context, files.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, files.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(context);
      throw std::runtime_error("cannot load " + files.certFile);
    }
    // An old server: nothing newer than TLS 1.1, and the security level that still allows it.
    if (files.newestTls11 && (SSL_CTX_set_min_proto_version(context, TLS1_VERSION) != 1 ||
                              SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION) != 1 ||
                              SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0") != 1)) {
      SSL_CTX_free(context);
      throw std::runtime_error("cannot limit the peer to TLS 1.1");
    }
  }
  ~TTls() { SSL_CTX_free(context); }
  using TSession = SSL*;
  // The handshake on an accepted connection; nullptr when it failed.
  TSession Accept(const TSocket& socket) {
    SSL* ssl = SSL_new(context);
    // SSL_set_fd does not take over the descriptor, so the TSocket still owns and closes it.
    SSL_set_fd(ssl, socket.get());
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      return nullptr;
    }
    return ssl;
  }
  static void End(TSession ssl) {
    // Sends close_notify once, without waiting for the client's reply.
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
};
#endif

namespace {

// Reads and writes either plainly or through TLS, with a poll so a stop request is noticed.
class TConnection {
 public:
  TConnection(const TSocket& socket, void* ssl, const std::atomic<bool>& stop)
      : socket_(socket), ssl_(ssl), stop_(stop) {}

  // Appends what arrives; false at the end of the stream, on an error or when stopped.
  bool ReadSome(std::string& into) {
    // Each wait lasts at most 50 ms, so a stop request is seen within roughly that time.
    char buffer[4096];
    for (;;) {
      if (stop_)
        return false;
      // Decrypted bytes already buffered by OpenSSL do not make the socket readable, so without
      // this check a read could wait on data it already holds.
      if (!Pending() && !socket_.WaitReadable(50))
        continue;
      const long got =
          ssl_ ? TlsRead(buffer, sizeof buffer) : socket_.Receive(buffer, sizeof buffer);
      // Zero is an orderly close by the client, a negative value an error.
      if (got <= 0)
        return false;
      into.append(buffer, static_cast<size_t>(got));
      return true;
    }
  }

  void Write(const std::string& bytes) {
    if (!ssl_) {
      socket_.SendAll(bytes);
      return;
    }
    TlsWrite(bytes);
  }

 private:
#ifdef _WIN32
  bool Pending() const {
    return false;
  }
  long TlsRead(char*, size_t) {
    return -1;
  }
  void TlsWrite(const std::string&) {}
#else
  bool Pending() const {
    return ssl_ && SSL_pending(static_cast<SSL*>(ssl_)) > 0;
  }
  long TlsRead(char* buffer, size_t size) {
    return SSL_read(static_cast<SSL*>(ssl_), buffer, static_cast<int>(size));
  }
  // Loops because SSL_write may accept less than asked; on an error the rest is dropped silently.
  void TlsWrite(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const int n = SSL_write(static_cast<SSL*>(ssl_), bytes.data() + sent,
                              static_cast<int>(bytes.size() - sent));
      if (n <= 0)
        return;
      sent += static_cast<size_t>(n);
    }
  }
#endif

  const TSocket& socket_;
  void* ssl_;
  const std::atomic<bool>& stop_;
};

// Searches a lowercased copy so the header name matches in any case, then parses the original at
// the same offset; 17 is the length of "\r\ncontent-length:". For "POST /
// HTTP/1.1\r\nContent-Length: 12" the result is 12, and strtoul skips the space. Without the
// header the body counts as empty.
size_t ContentLength(const std::string& head) {
  std::string lower = head;
  for (auto& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos)
    return 0;
  return std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

// Carries out the step for one request; true when the connection stays open for the next.
bool Act(TConnection& connection, const TSocket& socket, const TPeerStep& step,
         const std::atomic<bool>& stop) {
  switch (step.action) {
    case TPeerStep::TAction::Answer:
      connection.Write(step.bytes);
      break;
    case TPeerStep::TAction::DropSilent:
      break;
    case TPeerStep::TAction::Trickle: {
      // Rounds up so the pieces cover every byte: 10 bytes in 3 pieces gives 4, written as 4, 4
      // and 2 with a pause between each.
      const size_t piece = (step.bytes.size() + step.pieces - 1) / step.pieces;
      for (size_t at = 0; at < step.bytes.size() && !stop; at += piece) {
        if (at > 0)
          std::this_thread::sleep_for(step.pause);
        connection.Write(step.bytes.substr(at, piece));
      }
      break;
    }
    // KeepOpen and Stray return true so Handle waits for another request on the same connection;
    // every other action ends it.
    case TPeerStep::TAction::KeepOpen:
      connection.Write(step.bytes);
      return true;
    case TPeerStep::TAction::Stray:
      connection.Write(step.bytes);
      std::this_thread::sleep_for(step.pause);
      connection.Write(step.stray);
      return true;
    // Never answers: reads and discards what the client sends until it closes or the peer is
    // stopped.
    case TPeerStep::TAction::Hold:
      while (!stop) {
        if (socket.WaitReadable(50)) {
          char sink[256];
          if (socket.Receive(sink, sizeof sink) <= 0)
            break;
        }
      }
      break;
  }
  return false;
}

}  // namespace

// Each extra header must end in "\r\n", since Content-Length follows directly; a body of "{}"
// gives "Content-Length: 2".
std::string HttpAnswer(const std::string& body, const std::string& extraHeaders,
                       const std::string& statusLine) {
  return statusLine + "\r\nContent-Type: application/json\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string TRawRequest::requestLine() const {
  return raw.substr(0, raw.find("\r\n"));
}

// Collects the lines between the request line and the blank line; without a blank line it runs to
// the end of the raw bytes.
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

// The match is case-sensitive; Value below also requires exactly one space after the colon.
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

TScriptedPeer::TScriptedPeer(std::vector<TPeerStep> script, const std::optional<TPeerTls>& tls)
    : script_(std::move(script)) {
#ifndef _WIN32
  // A client that hangs up early must not end the test process through SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // The client honours proxy settings from the environment; the peer is only reachable directly.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
#endif
  // The listener comes before TLS because the Windows companion needs its port as the target.
  listener_ = TSocket::Loopback();
  port_ = listener_.Port();
  if (tls) {
    tls_ = std::make_unique<TTls>(*tls, port_);
#ifdef _WIN32
    const std::string prefix = "listening on ";
    if (!tls_->front.ready() || tls_->front.Line().rfind(prefix, 0) != 0)
      throw std::runtime_error("no TLS front: " + tls_->front.Line());
    // Url then points at the TLS front rather than at the plain listener.
    port_ = static_cast<std::uint16_t>(std::stoi(tls_->front.Line().substr(prefix.size())));
#endif
  }
  // Started last, once port_ and tls_ are final, since Serve and Handle read them.
  thread_ = std::thread([this] { Serve(); });
}

TScriptedPeer::~TScriptedPeer() {
  // Serve, ReadSome and the Hold action all poll this flag, so the join returns within about one
  // poll interval.
  stop_ = true;
  thread_.join();
}

std::string TScriptedPeer::Url(const std::string& host, const std::string& path,
                               const std::string& scheme) const {
  const std::string s = scheme.empty() ? (tls_ ? "https" : "http") : scheme;
  return s + "://" + host + ":" + std::to_string(port_) + path;
}

std::vector<TRawRequest> TScriptedPeer::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy under the lock, because the serving thread appends to the list concurrently.
  return requests_;
}

void TScriptedPeer::Serve() {
  size_t next = 0;
  while (!stop_) {
    if (!listener_.WaitReadable(50))
      continue;
    const TSocket connection = listener_.Accept();
    if (!connection.valid())
      continue;
    // Counted before the handshake, so connections that fail TLS are included.
    ++connections_;
    Handle(connection, next);
  }
}

const TPeerStep& TScriptedPeer::Step(size_t index) const {
  static const TPeerStep empty = TPeerStep::Answer(HttpAnswer("{}"));
  // The index is clamped: with 2 steps, index 5 gives step 1.
  return script_.empty() ? empty : script_[std::min(index, script_.size() - 1)];
}

void TScriptedPeer::Handle(const TSocket& socket, size_t& next) {
  // A connection takes a step even when no request comes: the client may refuse the handshake.
  const TPeerStep* step = &Step(next++);
  TTls::TSession session{};
#ifndef _WIN32
  if (tls_) {
    session = tls_->Accept(socket);
    if (!session)
      return;
  }
#endif
  TConnection connection(socket, session, stop_);
  std::string pending;  // bytes of the next request that came with the last one
  for (bool first = true;; first = false) {
    // Starts from bytes left over from the previous request on this connection.
    std::string raw = std::move(pending);
    pending.clear();
    size_t headEnd = std::string::npos;
    while ((headEnd = raw.find("\r\n\r\n")) == std::string::npos) {
      if (!connection.ReadSome(raw))
        break;
    }
    if (headEnd != std::string::npos) {
      // For a head ending at 40 with Content-Length 10, want is 40 + 4 + 10 = 54.
      const size_t want = headEnd + 4 + ContentLength(raw.substr(0, headEnd));
      while (raw.size() < want && connection.ReadSome(raw)) {
      }
      // Extra bytes belong to a pipelined next request and are kept for the next pass.
      if (raw.size() > want) {
        pending = raw.substr(want);
        raw.resize(want);
      }
    }
    if (!first) {
      // After a KeepOpen answer: the client sends its next request on the same connection, or
      // closes it.
      if (raw.empty()) {
        // An empty read caused by stopping does not count as the client closing.
        if (!stop_)
          ++closedByClient_;
        break;
      }
      step = &Step(next++);
    }
    // A client that hung up after the handshake sent no request at all.
    if (!raw.empty()) {
      std::lock_guard lock(mutex_);
      requests_.push_back({raw});
    }
    if (!Act(connection, socket, *step, stop_))
      break;
  }
  if (session)
    TTls::End(session);
}

}  // namespace ravlen::test
