// The parts both transports share: the header lines of a request, one line each, and which proxy
// the environment's or Windows' settings name for an address.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ravlen_version.h"
#include "zelmo/client/cookie_store.h"
#include "zelmo/client/http_client.h"
#include "zelmo/client/http_request_parts.h"
#include "zelmo/client/server_address.h"

namespace ravlen {
namespace {

const std::string kAgent = std::string("User-Agent: Ravlen/") + RAVLEN_VERSION;

TEST(HttpRequestParts, HeaderLinesInTheirOrderForEitherTransport) {
  struct TCase {
    const char* name;
    std::string address;
    std::string setCookie;  // an answer's line, empty for none
    std::string body;
    std::vector<std::string> own;
    THeaderDefaults defaults;
    std::vector<std::string> lines;
  };
  const std::vector<TCase> cases = {
      {"first call, libcurl",
       "http://zelmo.example/j",
       "",
       "{}",
       {"X-Zelmo20-Request-Type: JSON"},
       THeaderDefaults::Suppress,
       {"Host: zelmo.example", "Accept:", "Expect:", "Keep-Alive: 300", "Connection: keep-alive",
        kAgent, "Content-Type: text/x", "Content-Length: 2", "X-Zelmo20-Request-Type: JSON"}},
      {"first call, WinHTTP",
       "http://zelmo.example/j",
       "",
       "{}",
       {"X-Zelmo20-Request-Type: JSON"},
       THeaderDefaults::Leave,
       {"Host: zelmo.example", "Keep-Alive: 300", "Connection: keep-alive", kAgent,
        "Content-Type: text/x", "Content-Length: 2", "X-Zelmo20-Request-Type: JSON"}},
      {"user in the address, a cookie, libcurl",
       "https://anna:pw@zelmo.example/j",
       "Set-Cookie: sid=abc; Path=/",
       "xyz",
       {},
       THeaderDefaults::Suppress,
       {"Host: zelmo.example:443", "Authorization: Basic YW5uYTpwdw==", "Accept:", "Expect:",
        "Keep-Alive: 300", "Connection: keep-alive", "Cookie: sid=abc", kAgent,
        "Content-Type: text/x", "Content-Length: 3"}},
      // Without a body libcurl must add no type or length of its own; WinHTTP adds its length.
      {"no body, libcurl",
       "http://zelmo.example:8080/j",
       "",
       "",
       {"X-File-Name: a.jpg"},
       THeaderDefaults::Suppress,
       {"Host: zelmo.example:8080", "Accept:", "Expect:", "Keep-Alive: 300",
        "Connection: keep-alive", kAgent,
        "Content-Type:", "Content-Length:", "X-File-Name: a.jpg"}},
      {"no body, WinHTTP",
       "http://zelmo.example:8080/j",
       "",
       "",
       {"X-File-Name: a.jpg"},
       THeaderDefaults::Leave,
       {"Host: zelmo.example:8080", "Keep-Alive: 300", "Connection: keep-alive", kAgent,
        "X-File-Name: a.jpg"}},
      // A line break in a value (a file name, a key) cannot start a header line of its own.
      {"line breaks inside values",
       "http://zelmo.example/j",
       "",
       "{}",
       {"X-File-Name: a\r\nX-Evil: 1.jpg", "X-Zelmo20-JsonKey: k\n"},
       THeaderDefaults::Leave,
       {"Host: zelmo.example", "Keep-Alive: 300", "Connection: keep-alive", kAgent,
        "Content-Type: text/x", "Content-Length: 2", "X-File-Name: aX-Evil: 1.jpg",
        "X-Zelmo20-JsonKey: k"}},
  };
  for (const TCase& c : cases) {
    const TServerAddress address(c.address);
    ASSERT_TRUE(address.valid) << c.name;
    TCookieStore cookies;
    if (!c.setCookie.empty())
      cookies.TakeHeaderLine(c.setCookie);
    THttpRequest request;
    request.url = c.address;
    request.contentType = "text/x";
    request.body = c.body;
    request.headerLines = c.own;
    EXPECT_EQ(RequestHeaderLines(address, cookies, request, c.defaults), c.lines) << c.name;
  }
}

TEST(HttpRequestParts, OneLineDropsEveryLineBreak) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Name: value", "Name: value"},
      {"a\r\nb", "ab"},
      {"\r\n\r\n", ""},
      {"a\nb\rc", "abc"},
      {"", ""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(OneLine(in), out) << in;
}

TEST(HttpRequestParts, KeepAliveTimeoutInAnyLetterCase) {
  const std::vector<std::pair<std::string, std::optional<long>>> cases = {
      {"Keep-Alive: timeout=5, max=100", 5},           {"keep-alive: MAX=3, TIMEOUT=15\r\n", 15},
      {"Keep-Alive: max=100", std::nullopt},           {"Connection: keep-alive", std::nullopt},
      {"Keep-Alive: timeout=99999999999", 24L * 3600},
  };
  for (const auto& [line, seconds] : cases)
    EXPECT_EQ(KeepAliveTimeout(line), seconds) << line;
}

// libcurl's rules: for http only the lower-case http_proxy (an upper-case HTTP_PROXY may be set by
// a web server's CGI environment), for https either spelling, then all_proxy; no_proxy, or
// NO_PROXY when that is unset or empty, exempts hosts and the domains below them.
TEST(HttpRequestParts, TheEnvironmentsProxyForAnAddress) {
  struct TCase {
    const char* name;
    std::string url;
    std::string host;
    std::map<std::string, std::string> environment;
    std::string proxy;
  };
  const std::vector<TCase> cases = {
      {"none set", "http://a.example/", "a.example", {}, ""},
      {"http_proxy", "http://a.example/", "a.example", {{"http_proxy", "p:3128"}}, "p:3128"},
      {"upper-case HTTP_PROXY is not for http",
       "http://a.example/",
       "a.example",
       {{"HTTP_PROXY", "p:3128"}},
       ""},
      {"http_proxy is not for https",
       "https://a.example/",
       "a.example",
       {{"http_proxy", "p:3128"}},
       ""},
      {"https_proxy", "https://a.example/", "a.example", {{"https_proxy", "s:8443"}}, "s:8443"},
      {"HTTPS_PROXY", "HTTPS://a.example/", "a.example", {{"HTTPS_PROXY", "S:1"}}, "S:1"},
      {"https_proxy before HTTPS_PROXY",
       "https://a.example/",
       "a.example",
       {{"https_proxy", "lower:1"}, {"HTTPS_PROXY", "upper:2"}},
       "lower:1"},
      {"all_proxy behind the scheme's own",
       "https://a.example/",
       "a.example",
       {{"all_proxy", "all:1"}, {"https_proxy", "s:2"}},
       "s:2"},
      {"all_proxy", "http://a.example/", "a.example", {{"all_proxy", "all:1"}}, "all:1"},
      {"ALL_PROXY", "http://a.example/", "a.example", {{"ALL_PROXY", "ALL:1"}}, "ALL:1"},
      {"an empty one counts as unset",
       "http://a.example/",
       "a.example",
       {{"http_proxy", ""}, {"all_proxy", "all:1"}},
       "all:1"},
      {"no_proxy names the host",
       "http://a.example/",
       "a.example",
       {{"http_proxy", "p:1"}, {"no_proxy", "b.example, a.example"}},
       ""},
      {"no_proxy names its domain",
       "http://x.a.example/",
       "x.a.example",
       {{"http_proxy", "p:1"}, {"no_proxy", ".a.example"}},
       ""},
      {"the domain without its dot",
       "http://x.a.example/",
       "x.a.example",
       {{"http_proxy", "p:1"}, {"no_proxy", "a.example"}},
       ""},
      {"a name that only ends the same",
       "http://bada.example/",
       "bada.example",
       {{"http_proxy", "p:1"}, {"no_proxy", "a.example"}},
       "p:1"},
      {"no_proxy in capitals, host in capitals",
       "http://A.Example/",
       "A.Example",
       {{"http_proxy", "p:1"}, {"no_proxy", "A.EXAMPLE"}},
       ""},
      {"no_proxy *",
       "http://a.example/",
       "a.example",
       {{"http_proxy", "p:1"}, {"no_proxy", "*"}},
       ""},
      {"NO_PROXY when no_proxy is unset",
       "http://a.example/",
       "a.example",
       {{"http_proxy", "p:1"}, {"NO_PROXY", "a.example"}},
       ""},
      {"no_proxy before NO_PROXY",
       "http://a.example/",
       "a.example",
       {{"http_proxy", "p:1"}, {"no_proxy", "b.example"}, {"NO_PROXY", "a.example"}},
       "p:1"},
      {"an IPv6 host",
       "http://[::1]:8/",
       "[::1]",
       {{"http_proxy", "p:1"}, {"no_proxy", "::1"}},
       ""},
      // Only the proxy's address reaches a message: never its user or password.
      {"credentials and path left out",
       "http://a.example/",
       "a.example",
       {{"http_proxy", "http://user:pa/ss@word@proxy.example:3128/path?x"}},
       "proxy.example:3128"},
  };
  for (const TCase& c : cases) {
    const auto lookup = [&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(EnvironmentProxyFor(c.url, c.host, lookup), c.proxy) << c.name;
  }
}

TEST(HttpRequestParts, TheProxyByTheSettingsOfWindows) {
  struct TBypassCase {
    std::string list;
    std::string host;
    unsigned port;
    bool bypassed;
  };
  const std::vector<TBypassCase> bypass = {
      {"*.example.com", "a.example.com", 443, true},
      {"*.example.com", "example.com", 443, false},
      {"10.*", "10.1.2.3", 80, true},
      {"10.*", "110.1.2.3", 80, false},
      {"<local>", "intranet", 80, true},
      {"<local>", "intranet.example", 80, false},
      {"a.example;B.EXAMPLE", "b.example", 80, true},
      {"a.example, b.example\tc.example", "c.example", 80, true},
      {"https://a.example", "a.example", 443, true},
      {"a.example:8080", "a.example", 8080, true},
      {"a.example:8080", "a.example", 443, false},
      {"", "a.example", 80, false},
  };
  for (const auto& c : bypass) {
    EXPECT_EQ(WindowsProxyBypassed(c.list, c.host, c.port), c.bypassed)
        << c.list << " / " << c.host << ":" << c.port;
  }
  struct TSchemeCase {
    std::string list;
    bool https;
    std::string proxy;
  };
  const std::vector<TSchemeCase> schemes = {
      {"p:3128", false, "p:3128"},          {"p:3128", true, "p:3128"},
      {"http=h:1;https=s:2", false, "h:1"}, {"http=h:1;https=s:2", true, "s:2"},
      {"HTTPS=s:2 http=h:1", true, "s:2"},  {"ftp=f:1", true, ""},
  };
  for (const auto& c : schemes)
    EXPECT_EQ(WindowsProxyForScheme(c.list, c.https), c.proxy) << c.list << " " << c.https;
  for (const auto& [host, loopback] :
       std::vector<std::pair<std::string, bool>>{{"localhost", true},
                                                 {"LOCALHOST", true},
                                                 {"127.0.0.1", true},
                                                 {"127.9.9.9", true},
                                                 {"[::1]", true},
                                                 {"128.0.0.1", false},
                                                 {"localhost.example", false}}) {
    EXPECT_EQ(IsLoopbackHost(host), loopback) << host;
  }
}

}  // namespace
}  // namespace ravlen
