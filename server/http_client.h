#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "server/cookie_store.h"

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
  long status = 0;
  std::string body;
  std::string error;
};

// HTTP/1.0 POST over libcurl, one fresh connection per request. Keeps its own cookie store for
// the life of the object. For https the peer certificate and host name are always verified,
// against the system's trusted certificates plus the PEM file named by RAVLEN_CA_FILE.
class THttpClient {
 public:
  explicit THttpClient(std::chrono::milliseconds timeout);
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  THttpAnswer Post(const THttpRequest& request);

  const TCookieStore& Cookies() const { return cookies_; }

 private:
  std::chrono::milliseconds timeout_;
  TCookieStore cookies_;
};

}  // namespace ravlen
