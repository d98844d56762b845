/*
 * Keeps the cookies of "Set-Cookie:" header lines as name and value pairs, replacing the value of
 * a name already stored, and joins them into one "name=value; …" header value.
 */
#include "zelmo/client/cookie_store.h"

#include <algorithm>

namespace ravlen {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Only ASCII letters are folded; every other byte must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

// Blanks and control bytes go, as with the header line's own line end.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20)
    s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20)
    s.remove_suffix(1);
  return s;
}

}  // namespace

void TCookieStore::TakeHeaderLine(std::string_view line) {
  constexpr std::string_view kPrefix = "set-cookie:";
  if (line.size() < kPrefix.size() || !EqualNoCase(line.substr(0, kPrefix.size()), kPrefix)) {
    return;
  }
  std::string_view pair = line.substr(kPrefix.size());
  // Attributes after the first ';' are dropped, e.g. " SID = ab ; Path=/" keeps " SID = ab ",
  // trimmed to SID and ab.
  pair = pair.substr(0, pair.find(';'));
  const size_t eq = pair.find('=');
  const std::string_view name = Trim(pair.substr(0, eq));
  // A pair without '=' keeps its name with an empty value.
  const std::string_view value = eq == std::string_view::npos ? "" : Trim(pair.substr(eq + 1));
  for (auto& cookie : cookies_) {
    // Names match ignoring case, so the first spelling and position stay.
    if (EqualNoCase(cookie.first, name)) {
      cookie.second = value;
      return;
    }
  }
  cookies_.emplace_back(name, value);
}

std::string TCookieStore::HeaderValue() const {
  std::string out;
  for (const auto& [name, value] : cookies_) {
    if (!out.empty())
      out += "; ";
    out += name;
    out += '=';
    out += value;
  }
  return out;
}

}  // namespace ravlen
