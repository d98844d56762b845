#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zelmo/client/cookie_store.h"
#include "zelmo/transport_cause.h"

namespace ravlen {

struct THttpRequest {
  std::string url;
  std::string contentType;
  // Further header lines ("Name: value"), sent after the standard ones in this order.
  std::vector<std::string> headerLines;
  std::string body;
  // The request changes nothing on the server (a login, a query, a logout): when it fails on a
  // reused connection before any byte of an answer came, it is sent once more on a new one. A
  // request without this mark is sent again only when it certainly did not reach the server.
  bool mayRepeat = false;
};

struct THttpClientOptions {
  std::chrono::milliseconds timeout{std::chrono::seconds(90)};
  std::size_t maxAnswerBytes = std::size_t{64} << 20;
  // A PEM file of further certificate authorities to trust for https, besides the system's (a
  // company CA); empty for none. Read when the client is made (WinHTTP) or per connection.
  std::string caFile{};
};

struct THttpAnswer {
  // False when the exchange itself failed; `error` then says why, for the user.
  bool ok = false;
  // The exchange was cut by Cancel(), or not started because of it.
  bool cancelled = false;
  long status = 0;
  std::string body;
  std::string error;
  // For a failed exchange: the kind of its failure, for the front ends' own words.
  TransportCause cause = TransportCause::None;
};

// HTTP/1.1 POST over libcurl (http_client_curl.cpp) or, on Windows, over WinHTTP
// (http_client_winhttp.cpp); the build picks one. All calls of one object share a kept
// connection, made again (with TLS session resumption) when the server has closed it. A request
// is sent a second time, on a new connection, only when it certainly did not reach the server
// (see README.md), or when it is marked `mayRepeat`; otherwise the call fails. Over libcurl a kept
// connection that delivers bytes no request asked for is closed, never read as the next answer
// (WinHTTP keeps its pool to itself). Keeps its own
// cookie store for the life of the object. For https the peer certificate and host name are always
// verified, against the system's trusted certificates plus the options' CA file, over TLS 1.2 or
// later. The texts of a failure are the same on both (http_error_texts.h), and so are the bytes of
// a request, as far as WinHTTP lets them be.
//
// The time-out is per wait: any byte moving starts it again. A call as a whole ends after
// kDeadlineFactor times the time-out, so that an answer trickling in does not hold it for ever.
// An answer larger than maxAnswerBytes is not read on: it fails the exchange, so that a server
// cannot make the client hold any amount of memory.
class THttpClient {
 public:
  explicit THttpClient(THttpClientOptions options);
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  THttpAnswer Post(const THttpRequest& request);

  const TCookieStore& Cookies() const { return cookies_; }

  // Safe from any thread, though not from a signal handler: the exchange under way ends at once,
  // whatever it waits for, and every later one fails at once, until Rearm().
  void Cancel();
  void Rearm() { cancelled_ = false; }
  bool Cancelled() const { return cancelled_; }
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

  static constexpr int kDeadlineFactor = 4;

 private:
  // The transport's own state, defined by each one.
  struct TImpl;

  std::chrono::milliseconds timeout_;
  std::size_t maxAnswerBytes_;
  std::string caFile_;
  TCookieStore cookies_;
  std::unique_ptr<TImpl> impl_;
  std::atomic<bool> cancelled_ = false;
};

}  // namespace ravlen
