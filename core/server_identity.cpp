/*
 * Turns a server address into a comparison key and into a display text, both from one parse by
 * Split into scheme, host, port and path, with user information, query and fragment cut off.
 * CanonicalServer lowers the host, drops a port that is the scheme's own, and normalises the
 * path's escapes and then its dot segments. JournalServerText rebuilds the address from the same
 * parts, as written. Text that Split rejects is given back by CanonicalServer as it is, and by
 * JournalServerText without query, fragment and anything up to the last "@".
 */
#include "core/server_identity.h"

#include <cctype>
#include <optional>
#include <vector>

namespace ravlen {

namespace {

struct AddressParts {
  std::string scheme;  // lower case
  std::string host;    // as written
  std::string port;    // digits as written, or empty
  std::string path;    // as written, without query and fragment
};

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::optional<AddressParts> Split(std::string_view address) {
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) {
    return std::nullopt;
  }
  AddressParts parts;
  for (char c : address.substr(0, schemeEnd)) {
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
    parts.scheme += Lower(c);
  }
  std::string_view rest = address.substr(schemeEnd + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t authorityEnd = rest.find('/');
  std::string_view authority = rest.substr(0, authorityEnd);
  parts.path = authorityEnd == std::string_view::npos ? "" : std::string(rest.substr(authorityEnd));
  // The last "@" ends the user information, so an "@" inside a password is cut off too.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::size_t portStart = std::string_view::npos;
  // A bracketed IPv6 host keeps its colons; only a colon right after "]" starts a port.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    parts.host = std::string(authority.substr(0, close + 1));
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') {
        return std::nullopt;
      }
      portStart = close + 2;
    }
  } else {
    // With no colon, rfind gives npos and substr takes the whole authority as host; "host:" gives
    // an empty port, which is treated as none.
    const std::size_t colon = authority.rfind(':');
    parts.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      portStart = colon + 1;
    }
  }
  if (portStart != std::string_view::npos) {
    parts.port = std::string(authority.substr(portStart));
    for (char c : parts.port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        return std::nullopt;
      }
    }
  }
  if (parts.host.empty()) {
    return std::nullopt;
  }
  return parts;
}

bool Unreserved(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// "%7e" → "~", "%2f" → "%2F": two spellings of one path become one.
std::string NormalizeEscapes(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A "%" without two hex digits after it is copied as it stands.
    if (path[i] == '%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 &&
        HexValue(path[i + 2]) >= 0) {
      const char decoded = static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      if (Unreserved(decoded)) {
        out += decoded;
      } else {
        out += '%';
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(path[i + 1])));
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(path[i + 2])));
      }
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

// RFC 3986's removal of dot segments, on a path that starts with "/".
std::string RemoveDotSegments(const std::string& path) {
  std::vector<std::string> segments;
  // Segments are read after the leading "/"; a trailing "." or ".." leaves an empty last segment,
  // so "/a/b/.." gives "/a/" and keeps its closing slash.
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string segment = path.substr(start, end - start);
    const bool last = end == path.size();
    if (segment == ".") {
      if (last)
        segments.emplace_back();
    } else if (segment == "..") {
      // A ".." above the root is dropped: "/../a" gives "/a".
      if (!segments.empty())
        segments.pop_back();
      if (last)
        segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::string CanonicalServer(std::string_view address) {
  const std::optional<AddressParts> parts = Split(address);
  if (!parts) {
    return std::string(address);
  }
  std::string identity;
  for (char c : parts->host)
    identity += Lower(c);
  std::string port = parts->port;
  port.erase(0, port.find_first_not_of('0'));
  const bool schemesOwn =
      (parts->scheme == "http" && port == "80") || (parts->scheme == "https" && port == "443");
  if (!parts->port.empty() && !schemesOwn) {
    identity += ':' + (port.empty() ? std::string("0") : port);
  }
  const std::string path = parts->path.empty() ? "/" : parts->path;
  identity += RemoveDotSegments(NormalizeEscapes(path));
  return identity;
}

std::string JournalServerText(std::string_view address) {
  const std::optional<AddressParts> parts = Split(address);
  if (!parts) {
    // Not an address: still no credentials, query or fragment.
    std::string_view text = address.substr(0, address.find_first_of("?#"));
    if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) {
      text.remove_prefix(at + 1);
    }
    return std::string(text);
  }
  // The scheme is already lower case from Split, while the host and port stay as written.
  std::string text = parts->scheme + "://" + parts->host;
  if (!parts->port.empty())
    text += ':' + parts->port;
  return text + (parts->path.empty() ? "/" : parts->path);
}

}  // namespace ravlen
