#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zelmo/client/cookie_store.h"

namespace ravlen {

struct THttpRequest {
  std::string url;
  std::string contentType;
  // Further header lines ("Name: value"), sent after the standard ones in this order.
  std::vector<std::string> headerLines;
  std::string body;
};

struct THttpAnswer {
  // False when the exchange itself failed; `error` then says why, for the user.
  bool ok = false;
  // The exchange was cut by Cancel(), or not started because of it.
  bool cancelled = false;
  long status = 0;
  std::string body;
  std::string error;
};

// HTTP/1.0 POST over libcurl, one fresh connection per request. Keeps its own cookie store for
// the life of the object. For https the peer certificate and host name are always verified,
// against the system's trusted certificates plus the PEM file named by RAVLEN_CA_FILE (read when
// the object is made); the trust store is built once and kept for the object's life.
//
// An answer larger than maxAnswerBytes is not read on: it fails the exchange, so that a server
// cannot make the client hold any amount of memory.
class THttpClient {
 public:
  THttpClient(std::chrono::milliseconds timeout, std::size_t maxAnswerBytes);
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

 private:
  struct TCurlHandle;

  std::chrono::milliseconds timeout_;
  std::size_t maxAnswerBytes_;
  std::string caFile_;
  TCookieStore cookies_;
  // The libcurl handles for all requests: connections are never reused, but the trust store that
  // libcurl loads for https stays cached instead of being read again for every request.
  std::unique_ptr<TCurlHandle> handle_;
  std::atomic<bool> cancelled_ = false;
};

}  // namespace ravlen
