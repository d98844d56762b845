// How a server address becomes the request's Host and Authorization lines and the address that
// goes to the transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zelmo/client/server_address.h"

namespace ravlen {
namespace {

struct TAddressCase {
  std::string address;
  bool valid;
  std::string url, hostLine, authorization;
};

TEST(TServerAddress, HostLineAuthorizationAndPlainAddress) {
  const std::vector<TAddressCase> cases = {
      {"http://zelmo.example/index.php", true, "http://zelmo.example/index.php",
       "Host: zelmo.example", ""},
      // The port is left out for 80 only, whatever the scheme.
      {"https://zelmo.example/index.php", true, "https://zelmo.example/index.php",
       "Host: zelmo.example:443", ""},
      {"http://zelmo.example:8080/j?x=1", true, "http://zelmo.example:8080/j?x=1",
       "Host: zelmo.example:8080", ""},
      {"https://zelmo.example:80/", true, "https://zelmo.example:80/", "Host: zelmo.example", ""},
      {"http://[::1]:81/j", true, "http://[::1]:81/j", "Host: [::1]:81", ""},
      {"HTTPS://zelmo.example/", true, "https://zelmo.example/", "Host: zelmo.example:443", ""},
      // Credentials leave the address and become the Authorization line, decoded.
      {"http://anna:geheim@zelmo.example/j", true, "http://zelmo.example/j", "Host: zelmo.example",
       "Authorization: Basic YW5uYTpnZWhlaW0="},
      {"http://anna:p%40ss%3Aw@zelmo.example/j", true, "http://zelmo.example/j",
       "Host: zelmo.example", "Authorization: Basic YW5uYTpwQHNzOnc="},
      {"http://anna@zelmo.example/j", true, "http://zelmo.example/j", "Host: zelmo.example",
       "Authorization: Basic YW5uYTo="},
      {"http://anna:a@b@zelmo.example/j", true, "http://zelmo.example/j", "Host: zelmo.example",
       "Authorization: Basic YW5uYTphQGI="},
      // No path is the root; the query stays, the fragment goes.
      {"http://zelmo.example", true, "http://zelmo.example/", "Host: zelmo.example", ""},
      {"http://zelmo.example?x=1#top", true, "http://zelmo.example/?x=1", "Host: zelmo.example",
       ""},
      {"https://zelmo.example:8443/j.php?a=b#part", true, "https://zelmo.example:8443/j.php?a=b",
       "Host: zelmo.example:8443", ""},
      {"http://[fe80::1]/", true, "http://[fe80::1]/", "Host: [fe80::1]", ""},
      {"http://zelmo.example:65535/", true, "http://zelmo.example:65535/",
       "Host: zelmo.example:65535", ""},
      // Nothing else is a server address.
      {"ftp://zelmo.example/", false, "", "", ""},
      {"file:///etc/passwd", false, "", "", ""},
      {"zelmo.example/index.php", false, "", "", ""},
      {"http://", false, "", "", ""},
      {"http://zelmo example/", false, "", "", ""},
      {"", false, "", "", ""},
      {"http:///json.php", false, "", "", ""},
      {"http://anna:pw@/json.php", false, "", "", ""},
      {"http://zelmo.example:0/", false, "", "", ""},
      {"http://zelmo.example:65536/", false, "", "", ""},
      {"http://zelmo.example:80a/", false, "", "", ""},
      {"http://zelmo.example:/", false, "", "", ""},
      {"http://[::1/", false, "", "", ""},
      {"http://[::1]x/", false, "", "", ""},
      {"http://zelmo.example/a b", false, "", "", ""},
      {"http://zelmo.example/\r\nX: 1", false, "", "", ""},
      {"http:zelmo.example/", false, "", "", ""},
  };
  for (const auto& c : cases) {
    const TServerAddress address(c.address);
    EXPECT_EQ(address.valid, c.valid) << c.address;
    if (!c.valid)
      continue;
    EXPECT_EQ(address.url, c.url) << c.address;
    EXPECT_EQ(address.hostLine, c.hostLine) << c.address;
    EXPECT_EQ(address.authorization, c.authorization) << c.address;
  }
}

TEST(Base64, EncodesEveryRemainderLength) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [bytes, expected] : cases)
    EXPECT_EQ(Base64(bytes), expected);
}

}  // namespace
}  // namespace ravlen
