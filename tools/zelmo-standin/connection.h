#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace httplib {
class Stream;
}

namespace zelmo_standin {

// What one client connection may take of the server. Every wait has an end, so slow or silent
// clients cannot hold the worker threads.
struct ConnectionLimits {
  // For the TLS handshake, and for each request from its first byte to the end of its body.
  std::chrono::milliseconds requestDeadline{10000};
  // The request line and the header lines together.
  size_t maxHeaderBytes = 64 * 1024;
  // Waiting for the next request on a kept connection.
  std::chrono::milliseconds idleTimeout{5000};
  // Writing part of an answer to a client that does not read it.
  std::chrono::milliseconds writeTimeout{5000};
  size_t maxRequests = 100;
};

// The HTTP library's handling of one request read from `stream`; `lastRequest` asks it to
// announce the close. It sets `clientCloses` when the client asked to close and returns false
// when the connection cannot go on.
using RequestProcessor =
    std::function<bool(httplib::Stream& stream, bool lastRequest, bool& clientCloses)>;

// Told of each connection once its TLS handshake (if any) is over: whether a TLS session was
// resumed.
using ConnectionNotice = std::function<void(bool resumed)>;

// Serves one accepted connection and closes its socket: the TLS handshake when `tls` is set, then
// requests while `serving()` holds.
void ServeConnection(int socket, SSL_CTX* tls, const ConnectionLimits& limits,
                     const std::function<bool()>& serving, const RequestProcessor& process,
                     const ConnectionNotice& accepted);

// For the request handlers, about the connection whose request the calling thread serves.
namespace current_connection {
// The headers are in; from now on the header limit no longer applies.
void HeadersRead();
// The request was refused without reading all of it: close once the answer is out.
void CloseAfterAnswer();
// Closes the connection at once; the client gets no answer.
void Drop();
}  // namespace current_connection

}  // namespace zelmo_standin
