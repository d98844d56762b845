#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/zelmo/loopback_socket.h"

namespace ravlen::test {

// What the peer does with one connection, in the order the connections arrive.
struct TPeerStep {
  enum class TAction {
    Answer,      // read the request, send `bytes`, close
    DropSilent,  // read the request, close without a byte
    Hold,        // read the request, then send nothing until the peer is destroyed
    Trickle,     // read the request, send `bytes` in `pieces` parts with `pause` between, close
    KeepOpen,    // read the request, send `bytes`; the next request on this connection takes
                 // the next step, or the client closes it
    Stray,       // as KeepOpen, and after `pause` a second answer, `stray`, that nobody asked for
  };
  TAction action = TAction::Answer;
  std::string bytes;
  int pieces = 1;
  std::chrono::milliseconds pause{0};
  std::string stray{};

  static TPeerStep Answer(std::string raw) { return {TAction::Answer, std::move(raw)}; }
  static TPeerStep Drop() { return {TAction::DropSilent, {}}; }
  static TPeerStep Hold() { return {TAction::Hold, {}}; }
  static TPeerStep KeepOpen(std::string raw) { return {TAction::KeepOpen, std::move(raw)}; }
  static TPeerStep Stray(std::string raw, std::chrono::milliseconds pause, std::string stray) {
    return {TAction::Stray, std::move(raw), 1, pause, std::move(stray)};
  }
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

// The certificate and key (PEM files) of an HTTPS peer.
struct TPeerTls {
  std::string certFile;
  std::string keyFile;
  // Offers TLS 1.0 and 1.1 only.
  bool newestTls11 = false;
};

// An HTTP (or, given a certificate, HTTPS) peer on 127.0.0.1 in its own thread, over POSIX
// sockets or Winsock. It records the raw bytes of each request and answers from a script; once
// the script is used up it answers every further request with the last step.
//
// TLS is OpenSSL's, in this process on Linux. Under Wine, where there is no OpenSSL, a companion
// on the Linux side (tests/zelmo/companion) does the handshake and relays each connection in
// plain to the peer once the handshake succeeded: the peer sees what the client sent, and a
// client that refuses the certificate reaches the peer not at all.
class TScriptedPeer {
 public:
  explicit TScriptedPeer(std::vector<TPeerStep> script,
                         const std::optional<TPeerTls>& tls = std::nullopt);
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
  struct TTls;

  void Serve();
  const TPeerStep& Step(size_t index) const;
  void Handle(const TSocket& socket, size_t& next);

  std::vector<TPeerStep> script_;
  std::unique_ptr<TTls> tls_;
  TSocket listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> closedByClient_{0};
  mutable std::mutex mutex_;
  std::vector<TRawRequest> requests_;
  std::thread thread_;
};

}  // namespace ravlen::test
