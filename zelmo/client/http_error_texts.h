#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "zelmo/transport_cause.h"

namespace ravlen {

// The user-facing texts of a failed exchange, the same whichever HTTP stack carried it: each
// transport says what went wrong in these neutral terms and adds its own reason in brackets.
enum class THttpFailure {
  TimedOut,          // no byte moved for the time-out
  TookTooLong,       // the exchange as a whole outlasted its deadline, though bytes kept moving
  TooLarge,          // the answer is beyond the cap
  NameMismatch,      // a good certificate, but for another name
  ProxyUnreachable,  // the proxy named by the settings does not answer
  CaFileUnreadable,  // the company CA file (RAVLEN_CA_FILE)
  BadAddress,
  NotHttp,
  // WinHTTP cannot tell these two apart: no answer at all, or one that is not HTTP.
  NoHttpAnswer,
  HostNotFound,
  ProxyNotFound,
  NoConnection,
  CertificateUnverified,  // untrusted, expired or otherwise bad
  TrustStoreUnloadable,
  TlsFailed,
  BrokeOff,
  Other,
};

struct THttpFailureFacts {
  THttpFailure what = THttpFailure::Other;
  std::string server;  // "host:port", empty when not known
  std::chrono::milliseconds wait{};
  std::chrono::milliseconds deadline{};  // for TookTooLong
  std::size_t maxAnswerBytes = 0;
  std::string proxy;   // the proxy's address only, never its user or password
  std::string caFile;  // the company CA file, which the front ends take from RAVLEN_CA_FILE
  // Where the proxy came from, for ProxyUnreachable: "the environment" or "Windows".
  std::string proxySource = "the environment";
};

inline constexpr const char* kCaFileVariable = "RAVLEN_CA_FILE";
inline constexpr const char* kCancelledText = "ERROR: The request was cancelled";
inline constexpr const char* kBadAddressText =
    "ERROR: The server address is not a valid http or https address";
inline constexpr const char* kClientNotStartedText = "ERROR: The HTTP client could not be started";

// What failed, without "ERROR: " and without the transport's reason.
std::string HttpFailureDescription(const THttpFailureFacts& facts);
// "ERROR: <description> (<reason>)", line breaks at the end of the reason dropped.
std::string HttpErrorText(const THttpFailureFacts& facts, std::string reason);

// The coarse cause of a failure, which the front ends say in their own words.
TransportCause CauseOf(THttpFailure what);

// "90 seconds", "1 second", "1500 ms".
std::string DurationText(std::chrono::milliseconds wait);
// "64 MiB", "512 KiB", "1000 bytes".
std::string SizeText(std::size_t bytes);
// The host of "host:port" (or "[v6]:port").
std::string HostOf(const std::string& server);

}  // namespace ravlen
