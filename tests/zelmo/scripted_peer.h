#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ravlen::test {

// What the peer does with one connection, in the order the connections arrive.
struct TPeerStep {
  enum class TAction {
    Answer,      // read the request, send `bytes`, close
    DropSilent,  // read the request, close without a byte
    Hold,        // read the request, then send nothing until the peer is destroyed
    Trickle,     // read the request, send `bytes` in `pieces` parts with `pause` between, close
    KeepOpen,    // read the request, send `bytes`, then wait for the client to close
  };
  TAction action = TAction::Answer;
  std::string bytes;
  int pieces = 1;
  std::chrono::milliseconds pause{0};

  static TPeerStep Answer(std::string raw) { return {TAction::Answer, std::move(raw)}; }
  static TPeerStep Drop() { return {TAction::DropSilent, {}}; }
  static TPeerStep Hold() { return {TAction::Hold, {}}; }
  static TPeerStep KeepOpen(std::string raw) { return {TAction::KeepOpen, std::move(raw)}; }
  static TPeerStep Trickle(std::string raw, int pieces, std::chrono::milliseconds pause) {
    return {TAction::Trickle, std::move(raw), pieces, pause};
  }
};

// "HTTP/1.0 200 OK" with a Content-Length, optional extra header lines and the body.
std::string HttpAnswer(const std::string& body, const std::string& extraHeaders = "",
                       const std::string& statusLine = "HTTP/1.0 200 OK");

// One request as it arrived, split into its parts.
struct TRawRequest {
  std::string raw;
  std::string requestLine() const;
  std::vector<std::string> headerLines() const;  // without the request line
  std::string body() const;
  // Value of the first header line with this name (exact case), or nullptr-like empty + false.
  bool Has(const std::string& name) const;
  std::string Value(const std::string& name) const;
};

// An HTTP (or, given a TLS context, HTTPS) peer on 127.0.0.1 in its own thread. It records the
// raw bytes of each request and answers from a script; once the script is used up it answers
// every further request with the last step.
class TScriptedPeer {
 public:
  explicit TScriptedPeer(std::vector<TPeerStep> script, SSL_CTX* tls = nullptr);
  ~TScriptedPeer();
  TScriptedPeer(const TScriptedPeer&) = delete;
  TScriptedPeer& operator=(const TScriptedPeer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string Url(const std::string& host = "127.0.0.1", const std::string& path = "/json.php",
                  const std::string& scheme = "") const;
  std::vector<TRawRequest> Requests() const;
  // Connections accepted so far, and those the client closed after a KeepOpen answer.
  int Connections() const { return connections_; }
  int ClosedByClient() const { return closedByClient_; }

 private:
  void Serve();
  void Handle(int fd, const TPeerStep& step);

  std::vector<TPeerStep> script_;
  SSL_CTX* tls_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> closedByClient_{0};
  mutable std::mutex mutex_;
  std::vector<TRawRequest> requests_;
  std::thread thread_;
};

// A server-side TLS context with the given certificate and key files; freed by the caller.
SSL_CTX* MakeServerTls(const std::string& certFile, const std::string& keyFile);

}  // namespace ravlen::test
