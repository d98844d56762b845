/*
 * Maps the RPC layer's error kinds onto the general ErrorKind. None, Refused and any value outside
 * the listed cases all become Refused.
 */
#include "zelmo/zelmo_server.h"

namespace ravlen {

ErrorKind ErrorKindOf(TZ20RpcErrorKind kind) {
  switch (kind) {
    case TZ20RpcErrorKind::NoAnswer:
      return ErrorKind::NoAnswer;
    case TZ20RpcErrorKind::Cancelled:
      return ErrorKind::Cancelled;
    case TZ20RpcErrorKind::FileError:
      return ErrorKind::File;
    case TZ20RpcErrorKind::None:
    case TZ20RpcErrorKind::Refused:
      break;
  }
  return ErrorKind::Refused;
}

}  // namespace ravlen
