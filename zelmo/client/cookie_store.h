#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravlen {

// The session cookies of one server client. Deliberately simple: the server needs its session
// cookies back and nothing more, so attributes (path, domain, expiry) are ignored.
class TCookieStore {
 public:
  // Takes one answer header line; only "Set-Cookie:" lines (any letter case) are kept.
  void TakeHeaderLine(std::string_view line);

  bool Empty() const { return cookies_.empty(); }
  // "name=value; name2=value2" in the order the names were first stored.
  std::string HeaderValue() const;
  const std::vector<std::pair<std::string, std::string>>& Cookies() const { return cookies_; }

 private:
  std::vector<std::pair<std::string, std::string>> cookies_;
};

}  // namespace ravlen
