#pragma once

// Why no answer came, as far as the connection itself can tell: what a front end chooses its
// own words by, beside the transport's English text. A failure carries it in Failure::cause.

#include "base/result.h"

namespace ravlen {

enum class TransportCause : int {
  None = 0,              // none known: an answer came, or the transport could not tell
  NoServer,              // the name is not found, or nothing answers at that port
  UntrustedCertificate,  // the server's certificate is not trusted (expired, self-made, unknown CA)
  NameMismatch,          // a trusted certificate, but for another name
  TlsHandshake,          // the secure connection did not come about for another reason
  TimedOut,              // the server did not answer in time
};

// The cause of a failure; None for a failure that carries none or an unknown one.
inline TransportCause TransportCauseOf(const Failure& failure) {
  if (failure.cause <= static_cast<int>(TransportCause::None) ||
      failure.cause > static_cast<int>(TransportCause::TimedOut)) {
    return TransportCause::None;
  }
  return static_cast<TransportCause>(failure.cause);
}

// The failure with its cause.
inline Failure WithCause(Failure failure, TransportCause cause) {
  failure.cause = static_cast<int>(cause);
  return failure;
}

}  // namespace ravlen
