/*
 * Builds the header lines of a request and works out which proxy, if any, a request goes through,
 * all from text the caller hands in. RequestHeaderLines assembles lines in a fixed order and
 * passes each through OneLine. The environment path reads variables through the supplied
 * TEnvironmentLookup, filters with NoProxyExempts and strips the result with ProxyAddressOnly. The
 * Windows path picks an entry with WindowsProxyForScheme and tests exceptions with
 * WindowsProxyBypassed, which matches patterns through WildcardMatches.
 */
#include "zelmo/client/http_request_parts.h"

#include <algorithm>
#include <cctype>

#include "ravlen_version.h"
#include "zelmo/client/cookie_store.h"
#include "zelmo/client/http_client.h"
#include "zelmo/client/server_address.h"

namespace ravlen {
namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// '*' stands for any run of characters, as in the settings dialog of Windows.
bool WildcardMatches(std::string_view pattern, std::string_view text) {
  // Matches greedily with backtracking: star remembers the last '*' and mark the text position
  // where it began. On a mismatch the '*' swallows one more character and matching resumes after
  // it. For "*.example.com" against "a.example.com", 'a' fails against '.', the retry starts from
  // mark 1 and matches. The comparison is case-sensitive, so callers lower both sides.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  // Trailing stars match an empty rest, so "10.*" accepts "10.".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace

std::string OneLine(std::string line) {
  // Removes every CR and LF anywhere in the line, not only at its end.
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
  return line;
}

std::vector<std::string> RequestHeaderLines(const TServerAddress& address,
                                            const TCookieStore& cookies,
                                            const THttpRequest& request, THeaderDefaults defaults) {
  const bool suppress = defaults == THeaderDefaults::Suppress;
  std::vector<std::string> lines = {address.hostLine};
  if (!address.authorization.empty())
    lines.push_back(address.authorization);
  // Lines with an empty value ask libcurl to leave those headers out.
  if (suppress)
    lines.insert(lines.end(), {"Accept:", "Expect:"});
  lines.insert(lines.end(), {"Keep-Alive: 300", "Connection: keep-alive"});
  if (!cookies.Empty())
    lines.push_back("Cookie: " + cookies.HeaderValue());
  lines.push_back(std::string("User-Agent: Ravlen/") + RAVLEN_VERSION);
  if (!request.body.empty()) {
    lines.push_back("Content-Type: " + request.contentType);
    lines.push_back("Content-Length: " + std::to_string(request.body.size()));
  } else if (suppress) {
    lines.insert(lines.end(), {"Content-Type:", "Content-Length:"});
  }
  lines.insert(lines.end(), request.headerLines.begin(), request.headerLines.end());
  // This also covers the caller's own header lines.
  for (std::string& line : lines)
    line = OneLine(std::move(line));
  return lines;
}

std::optional<long> KeepAliveTimeout(std::string_view line) {
  const std::string lower = Lower(std::string(line));
  if (!lower.starts_with("keep-alive:"))
    return std::nullopt;
  const size_t at = lower.find("timeout=");
  if (at == std::string::npos)
    return std::nullopt;
  long seconds = 0;
  // Index 8 is just past "timeout=". Digits are read up to the first non-digit, and the value is
  // clamped to 86400 at each step so a long digit run cannot overflow. "timeout=5, max=100" gives
  // 5, and "timeout=" with no digits gives 0, not nullopt.
  for (size_t i = at + 8; i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i]));
       ++i) {
    seconds = std::min(seconds * 10 + (lower[i] - '0'), 24L * 3600);
  }
  return seconds;
}

bool NoProxyExempts(std::string_view list, std::string host) {
  host = Lower(host);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string entry(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    std::erase_if(entry, [](char c) { return c == ' ' || c == '\t'; });
    entry = Lower(entry);
    // "*" is checked before the leading dot is stripped, so an entry of just "." becomes empty and
    // is skipped.
    if (entry == "*")
      return true;
    if (!entry.empty() && entry.front() == '.')
      entry.erase(0, 1);
    if (entry.empty())
      continue;
    // The character before a suffix match must be a dot: "example.com" exempts "a.example.com" but
    // not "badexample.com".
    if (host == entry || (host.size() > entry.size() && host.ends_with(entry) &&
                          host[host.size() - entry.size() - 1] == '.'))
      return true;
  }
  return false;
}

std::string EnvironmentProxyFor(std::string_view url, const std::string& host,
                                const TEnvironmentLookup& lookup) {
  const bool https = url.size() > 5 && (url[4] == 's' || url[4] == 'S');
  // Index 4 is the 's' of "https:" but the colon of "http:". The nullptr slot keeps HTTP_PROXY out
  // for http, and the first set, non-empty variable wins.
  const char* names[] = {https ? "https_proxy" : "http_proxy", https ? "HTTPS_PROXY" : nullptr,
                         "all_proxy", "ALL_PROXY"};
  std::string proxy;
  for (const char* name : names) {
    if (name == nullptr)
      continue;
    if (const char* value = lookup(name); value != nullptr && *value != '\0') {
      proxy = value;
      break;
    }
  }
  if (proxy.empty())
    return proxy;
  const char* exempt = lookup("no_proxy");
  if (exempt == nullptr || *exempt == '\0')
    exempt = lookup("NO_PROXY");
  if (exempt != nullptr && NoProxyExempts(exempt, host))
    return {};
  // no_proxy is consulted only once a proxy was found, and the proxy's credentials and path are
  // dropped before it is returned.
  return ProxyAddressOnly(std::move(proxy));
}

bool IsLoopbackHost(const std::string& host) {
  const std::string lower = Lower(host);
  return lower == "localhost" || lower.starts_with("127.") || lower == "[::1]";
}

bool WindowsProxyBypassed(const std::string& list, const std::string& host, unsigned port) {
  const std::string name = Lower(host);
  const std::string withPort = name + ":" + std::to_string(port);
  size_t at = 0;
  // The loop also runs when at equals the size so that the last entry is read; afterwards at is
  // set past the end. An empty list yields one empty entry, which is skipped.
  while (at <= list.size()) {
    const size_t end = list.find_first_of("; ,\t", at);
    std::string entry = Lower(list.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? list.size() + 1 : end + 1;
    if (entry.empty())
      continue;
    if (entry.starts_with("http://"))
      entry.erase(0, 7);
    else if (entry.starts_with("https://"))
      entry.erase(0, 8);
    // "<local>" matches only names with neither a dot nor a colon, such as "intranet"; other hosts
    // go on to the next entry.
    if (entry == "<local>") {
      if (name.find('.') == std::string::npos && name.find(':') == std::string::npos)
        return true;
      continue;
    }
    if (WildcardMatches(entry, name) || WildcardMatches(entry, withPort))
      return true;
  }
  return false;
}

std::string WindowsProxyForScheme(const std::string& list, bool https) {
  // A list without '=' names one proxy for every scheme, namely its first entry.
  if (list.find('=') == std::string::npos) {
    const size_t end = list.find_first_of("; ");
    return list.substr(0, end);
  }
  const std::string want = https ? "https=" : "http=";
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find_first_of("; ", at);
    const std::string entry = list.substr(at, end == std::string::npos ? end : end - at);
    // The prefix includes '=', so an "https=" entry never matches the http search. The value keeps
    // its letter case: "http=a:80;https=b:443" gives "b:443" for https.
    if (Lower(entry).starts_with(want))
      return entry.substr(want.size());
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  return {};
}

std::string ProxyAddressOnly(std::string proxy) {
  if (const size_t scheme = proxy.find("://"); scheme != std::string::npos)
    proxy.erase(0, scheme + 3);
  // The last '@': a password may hold any character, '/' and '@' among them.
  if (const size_t at = proxy.rfind('@'); at != std::string::npos)
    proxy.erase(0, at + 1);
  if (const size_t end = proxy.find_first_of("/?#"); end != std::string::npos)
    proxy.erase(end);
  return proxy;
}

}  // namespace ravlen
