#pragma once

#include <string>
#include <string_view>

namespace ravlen {

// The parts of a server address a request needs. Credentials in the address become our own
// Authorization line and are taken out of the address that the transport sees, so none of its
// messages can show them; writing Host and Authorization ourselves also keeps them first, in the
// order the server has always seen.
//
// Our own small parser, the same for every transport: scheme http or https (any letter case),
// user information, host (a name, an IPv4 address or an [IPv6] address), port 1-65535, path
// ("/" when there is none) and query; a fragment is dropped.
struct TServerAddress {
  explicit TServerAddress(const std::string& address);

  bool valid = false;         // http or https (any letter case) with a host
  bool https = false;         // the scheme is https
  std::string url;            // without user name and password: scheme://host[:port]/path[?query]
  std::string host;           // as written, an IPv6 address with its brackets
  unsigned port = 0;          // the one named, or the scheme's own
  std::string target;         // path and query, for the request line
  std::string server;         // "host:port", for messages
  std::string hostLine;       // "Host: host:port", the port left out only when it is 80
  std::string authorization;  // "Authorization: Basic ...", empty when the address names no user
};

std::string Base64(std::string_view bytes);

}  // namespace ravlen
