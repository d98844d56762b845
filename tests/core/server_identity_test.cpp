#include "core/server_identity.h"

#include <gtest/gtest.h>

namespace ravlen {
namespace {

// Spellings a person or a script may use for one server; each must give the same identity.
TEST(ServerIdentityTest, SpellingsOfOneServerAreOneServer) {
  const char* const spellings[] = {
      "https://zelmo.example/index.php",     "HTTPS://ZELMO.EXAMPLE/index.php",
      "https://zelmo.example:443/index.php", "https://zelmo.example:0443/index.php",
      "http://zelmo.example/index.php",      "http://zelmo.example:80/index.php",
      "https://zelmo.example/./index.php",   "https://zelmo.example/tmp/../index.php",
      "https://zelmo.example/index.php?",    "https://zelmo.example/index.php?password=secret",
      "https://zelmo.example/index.php#top", "https://demo:demo@zelmo.example/index.php",
      "https://zelmo.example/%69ndex.php",
  };
  for (const char* spelling : spellings) {
    EXPECT_EQ(CanonicalServer(spelling), "zelmo.example/index.php") << spelling;
  }
}

TEST(ServerIdentityTest, DifferentServersStayApart) {
  struct Case {
    const char* address;
    const char* identity;
  };
  const Case cases[] = {
      {"http://zelmo.example:08080/index.php", "zelmo.example:8080/index.php"},
      {"https://zelmo.example:8443/index.php", "zelmo.example:8443/index.php"},
      {"http://zelmo.example:443/index.php", "zelmo.example:443/index.php"},
      {"https://zelmo.example", "zelmo.example/"},
      {"https://zelmo.example/", "zelmo.example/"},
      {"https://zelmo.example/Index.php", "zelmo.example/Index.php"},  // paths keep their case
      {"https://zelmo.example/a%2fb", "zelmo.example/a%2Fb"},          // an escaped "/" stays
      {"https://[::1]:8443/index.php", "[::1]:8443/index.php"},
      {"https://[::1]/index.php", "[::1]/index.php"},
      {"not an address", "not an address"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanonicalServer(c.address), c.identity) << c.address;
  }
}

TEST(ServerIdentityTest, TheJournalsTextHasNoCredentialsQueryOrFragment) {
  EXPECT_EQ(JournalServerText("https://demo:secret@Zelmo.example:8443/index.php?password=x#f"),
            "https://Zelmo.example:8443/index.php");
  EXPECT_EQ(JournalServerText("HTTPS://zelmo.example"), "https://zelmo.example/");
  EXPECT_EQ(JournalServerText("user:pw@host/path?password=x"), "host/path");
}

}  // namespace
}  // namespace ravlen
