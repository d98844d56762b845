/*
 * Parses an http or https address into the parts a request needs. The TServerAddress constructor
 * checks the text piece by piece with the helpers here and returns at the first fault. Fields are
 * assigned, and valid becomes true, only after the whole address has passed. User info in the
 * address is percent-decoded and turned into a Basic Authorization line through Base64.
 */
#include "zelmo/client/server_address.h"

#include <cctype>
#include <optional>

namespace ravlen {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Spaces and control bytes end an address everywhere; none may stand inside one.
bool HasBlankOrControl(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes up to 0x20 cover space and the C0 controls, and 0x7f is DEL.
    if (byte <= 0x20 || byte == 0x7f)
      return true;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// "%40" becomes "@"; a percent sign without two hex digits stays as it is.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two more characters after it; one too near the end, or followed by non-hex,
    // stays literal.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool ValidHostName(std::string_view host) {
  if (host.empty())
    return false;
  for (const char c : host) {
    // Bytes of 0x80 and above pass, so UTF-8 names are accepted without further checks.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' &&
        c != '~' && static_cast<unsigned char>(c) < 0x80)
      return false;
  }
  return true;
}

bool ValidIpv6(std::string_view inner) {
  if (inner.empty())
    return false;
  bool colon = false;
  // This is only a loose shape check: hex digits, dots and at least one colon, with no count of
  // groups.
  for (const char c : inner) {
    if (c == ':')
      colon = true;
    else if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.')
      return false;
  }
  return colon;
}

std::optional<unsigned> ParsePort(std::string_view text) {
  // At most five digits keeps the sum far from overflow; 0 and values above 65535 are rejected.
  if (text.empty() || text.size() > 5)
    return std::nullopt;
  unsigned port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port < 1 || port > 65535)
    return std::nullopt;
  return port;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Each three input bytes become four digits, and a short final group is padded with '=': "a"
    // gives "YQ==" and "u:p" gives "dTpw".
    unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size())
      group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

TServerAddress::TServerAddress(const std::string& address) {
  // Each early return skips the assignments at the end, so a rejected address never sets valid.
  if (HasBlankOrControl(address))
    return;
  const size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos)
    return;
  const std::string scheme = Lower(std::string_view(address).substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https")
    return;
  std::string_view rest = std::string_view(address).substr(schemeEnd + 3);
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos)
    rest = rest.substr(0, hash);
  const size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view pathAndQuery =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  std::optional<std::string> userInfo;
  // The last '@' ends the user info, so a password holding an unencoded '@' still parses.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    userInfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }

  std::string_view hostPart = authority;
  std::string_view portText;
  bool portGiven = false;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || !ValidIpv6(authority.substr(1, close - 1)))
      return;
    // The brackets stay part of the host, so host and server read "[::1]" and "[::1]:8080".
    hostPart = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':')
        return;
      portText = after.substr(1);
      portGiven = true;
    }
  } else {
    if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
      hostPart = authority.substr(0, colon);
      portText = authority.substr(colon + 1);
      portGiven = true;
    }
    if (!ValidHostName(hostPart))
      return;
  }
  unsigned number = scheme == "https" ? 443 : 80;
  if (portGiven) {
    const auto parsed = ParsePort(portText);
    if (!parsed)
      return;
    number = *parsed;
  }

  std::string pathQuery(pathAndQuery);
  if (pathQuery.empty() || pathQuery.front() == '?')
    pathQuery.insert(0, "/");

  https = scheme == "https";
  host = std::string(hostPart);
  port = number;
  target = pathQuery;
  server = host + ":" + std::to_string(port);
  hostLine = "Host: " + (port == 80 ? host : server);
  if (userInfo) {
    // The first colon splits user from password, so the password may hold colons; with no colon
    // the password is empty. Both parts are percent-decoded before encoding, so "a%40b:pw" sends
    // "a@b:pw".
    const size_t colon = userInfo->find(':');
    const std::string user = PercentDecoded(userInfo->substr(0, colon));
    const std::string password =
        colon == std::string::npos ? std::string() : PercentDecoded(userInfo->substr(colon + 1));
    authorization = "Authorization: Basic " + Base64(user + ":" + password);
  }
  // The rebuilt url has the lower-cased scheme, no user info and no fragment, and shows the port
  // only when the address named one.
  url = scheme + "://" + host + (portGiven ? ":" + std::to_string(port) : "") + target;
  valid = true;
}

}  // namespace ravlen
