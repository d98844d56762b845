#pragma once

#include <string>
#include <string_view>

namespace ravlen {

// The parts of a server address a request needs. Credentials in the address become our own
// Authorization line and are taken out of the address that libcurl sees, so none of its messages
// can show them; writing Host and Authorization ourselves also keeps them first, in the order
// the server has always seen.
struct TServerAddress {
  explicit TServerAddress(const std::string& address);

  bool valid = false;         // http or https (any letter case) with a host
  std::string url;            // without user name and password
  std::string server;         // "host:port", for messages
  std::string hostLine;       // "Host: host:port", the port left out only when it is 80
  std::string authorization;  // "Authorization: Basic ...", empty when the address names no user
};

std::string Base64(std::string_view bytes);

}  // namespace ravlen
