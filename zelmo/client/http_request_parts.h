#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravlen {

class TCookieStore;
struct THttpRequest;
struct TServerAddress;

// The parts of a request and of the proxy choice that both transports share, written once so
// that both send the same bytes and name the same proxy. Plain text in, plain text out: nothing
// here reads the environment or the system's settings itself.

// The line without its line breaks: a break inside a value would start a header line of its own.
std::string OneLine(std::string line);

// Which way a transport keeps its own header lines out. libcurl adds lines of its own unless the
// list names them with no value ("Accept:"); such a line is not sent. WinHTTP adds its own only
// where ours is missing.
enum class THeaderDefaults {
  Suppress,  // "Accept:", "Expect:" and, without a body, "Content-Type:" and "Content-Length:"
  Leave,
};

// The header lines of a request, each on one line, in the order the server has always seen:
// Host, Authorization, Keep-Alive, Connection, Cookie, User-Agent, Content-Type and
// Content-Length (only with a body), then the request's own lines.
std::vector<std::string> RequestHeaderLines(const TServerAddress& address,
                                            const TCookieStore& cookies,
                                            const THttpRequest& request, THeaderDefaults defaults);

// "Keep-Alive: timeout=5, max=100" in any letter case: the seconds, capped at a day.
std::optional<long> KeepAliveTimeout(std::string_view line);

// ---- Proxies named by the environment (libcurl's rules) ----

// Looks a variable of the environment up; nullptr when it is not set.
using TEnvironmentLookup = std::function<const char*(const char* name)>;

// Whether a no_proxy list exempts host: "*", or an entry that is the host or a domain it lies in
// (a leading dot optional, letter case and blanks ignored, an [IPv6] host without brackets).
bool NoProxyExempts(std::string_view list, std::string host);

// The address ("host:port") of the proxy that the environment sets for this url, empty for none:
// for http only the lower-case http_proxy, for https either spelling, then all_proxy or
// ALL_PROXY; none when no_proxy (or, when that is unset or empty, NO_PROXY) exempts the host.
std::string EnvironmentProxyFor(std::string_view url, const std::string& host,
                                const TEnvironmentLookup& lookup);

// ---- Proxies named by the settings of Windows ----

// localhost, 127.x.x.x and [::1]: never through a proxy.
bool IsLoopbackHost(const std::string& host);

// Whether an entry of Windows' proxy exceptions ("*.example.com", "10.*", "<local>", separated by
// ';', ',' or blanks) names host or host:port. "<local>" is a name without dots.
bool WindowsProxyBypassed(const std::string& list, const std::string& host, unsigned port);

// The entry of a Windows proxy list ("host:port" or "http=host:port;https=host:port") for a
// scheme; empty when the list has none for it.
std::string WindowsProxyForScheme(const std::string& list, bool https);

// Only the proxy's address ("host:port"): its scheme, user name, password and path left out, so
// that no message can show them.
std::string ProxyAddressOnly(std::string proxy);

}  // namespace ravlen
