/*
 * Turns the facts of a failed HTTP exchange into one user-facing sentence and a coarse cause.
 * HttpErrorText builds the full message by calling HttpFailureDescription and then appending the
 * transport's own reason in brackets. HttpFailureDescription picks a sentence by THttpFailure and
 * fills in the server, times, sizes, proxy and CA file through DurationText, SizeText and HostOf.
 * CauseOf maps the same kinds onto TransportCause on its own.
 */
#include "zelmo/client/http_error_texts.h"

namespace ravlen {

std::string DurationText(std::chrono::milliseconds wait) {
  // Whole seconds read as seconds and anything else stays in milliseconds: 90000 gives "90
  // seconds", 1000 gives "1 second", 1500 gives "1500 ms" and 0 gives "0 seconds".
  if (wait.count() % 1000 != 0)
    return std::to_string(wait.count()) + " ms";
  const auto seconds = wait.count() / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string SizeText(std::size_t bytes) {
  // The largest unit that divides the size exactly wins: 67108864 gives "64 MiB" and 524288 gives
  // "512 KiB". 1536 is no whole KiB and stays "1536 bytes", as does anything under 1024, zero
  // included.
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string HostOf(const std::string& server) {
  const size_t colon = server.rfind(':');
  // The last colon is taken as the port separator unless a ']' follows it, which puts it inside a
  // bracketed IPv6 host. So "example.org:443" gives "example.org" and "[::1]:8080" gives "[::1]",
  // while "[::1]" and a name without a colon come back unchanged.
  return colon == std::string::npos || server.find(']', colon) != std::string::npos
             ? server
             : server.substr(0, colon);
}

std::string HttpFailureDescription(const THttpFailureFacts& facts) {
  const std::string& server = facts.server;
  // The same phrase in two spellings, lower case for the middle of a sentence and capitalised for
  // its start; with no server known both fall back to "the server".
  const std::string at = server.empty() ? std::string("the server") : "the server " + server;
  const std::string At = server.empty() ? std::string("The server") : "The server " + server;
  switch (facts.what) {
    case THttpFailure::TimedOut:
      return At + " did not answer within " + DurationText(facts.wait);
    case THttpFailure::TookTooLong:
      return At + " did not finish its answer within " + DurationText(facts.deadline);
    case THttpFailure::TooLarge:
      return "The answer of " + at + " is larger than " + SizeText(facts.maxAnswerBytes) +
             ", more than any answer to this program can be; it was not read";
    case THttpFailure::NameMismatch:
      return "The name " + HostOf(server) + " does not match the certificate of " + at +
             "; use the server name that the certificate is issued for";
    case THttpFailure::ProxyUnreachable:
      return "No connection through the proxy server " + facts.proxy +
             " (set by the proxy settings of " + facts.proxySource +
             "); check the proxy and that it is running, or exempt the server in " +
             (facts.proxySource == "the environment" ? "no_proxy" : "the proxy exceptions");
    case THttpFailure::CaFileUnreadable:
      return "The certificate file " + facts.caFile + " named by " + kCaFileVariable +
             " could not be read";
    case THttpFailure::BadAddress:
      return "The server address is not a valid http or https address";
    case THttpFailure::NotHttp:
      return "The answer of " + at + " is not HTTP";
    case THttpFailure::NoHttpAnswer:
      return "The connection to " + at +
             " broke off before an HTTP answer, or the answer is not HTTP";
    case THttpFailure::HostNotFound:
      return "The server name could not be found; check the address";
    case THttpFailure::ProxyNotFound:
      return "The proxy server name could not be found";
    case THttpFailure::NoConnection:
      return "No connection to " + at + "; check the address and that the server is running";
    case THttpFailure::CertificateUnverified:
      return "The certificate of " + at +
             " could not be verified; for a company CA name its PEM file in " + kCaFileVariable;
    case THttpFailure::TrustStoreUnloadable:
      return "The trusted certificates could not be loaded";
    case THttpFailure::TlsFailed:
      return "The secure (TLS) connection to " + at +
             " failed; it needs TLS 1.2 or later on both sides";
    case THttpFailure::BrokeOff:
      return "The connection to " + at + " broke off";
    // Other, and any value the switch does not name, gets the generic sentence after the switch.
    case THttpFailure::Other:
      break;
  }
  return "The request to " + at + " failed";
}

TransportCause CauseOf(THttpFailure what) {
  switch (what) {
    case THttpFailure::HostNotFound:
    case THttpFailure::NoConnection:
    case THttpFailure::NoHttpAnswer:
    case THttpFailure::NotHttp:
      return TransportCause::NoServer;
    case THttpFailure::CertificateUnverified:
      return TransportCause::UntrustedCertificate;
    case THttpFailure::NameMismatch:
      return TransportCause::NameMismatch;
    case THttpFailure::TlsFailed:
      return TransportCause::TlsHandshake;
    case THttpFailure::TimedOut:
    case THttpFailure::TookTooLong:
      return TransportCause::TimedOut;
    // TooLarge, both proxy failures, CaFileUnreadable, BadAddress, TrustStoreUnloadable, BrokeOff
    // and Other carry no coarse cause.
    default:
      return TransportCause::None;
  }
}

std::string HttpErrorText(const THttpFailureFacts& facts, std::string reason) {
  // Only trailing CR and LF are dropped, so the message does not end in a line break; an empty
  // reason leaves "()".
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
    reason.pop_back();
  return "ERROR: " + HttpFailureDescription(facts) + " (" + reason + ")";
}

}  // namespace ravlen
