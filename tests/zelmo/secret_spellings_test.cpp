// Whether a text repeats a secret, in whatever spelling a server's JSON writer, a URL or a page
// echoes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zelmo/secret_spellings.h"

namespace ravlen {
namespace {

TEST(SecretSpellings, EverySpellingOfTheSecretIsFound) {
  struct TCase {
    std::string secret;
    std::string text;
    bool spelled;
  };
  const std::vector<TCase> cases = {
      {"geheim", "bad password geheim!", true},
      {"geheim", "bad password Geheim!", false},
      {"geheim", "bad password geh eim", false},
      {"", "any text", false},
      // JSON: escaped slashes, \u escapes in either case, surrogate pairs, mixed with plain ones.
      {"a/b/c/secret", R"(a\/b\/c\/secret)", true},
      {"a/b/c/secret", R"(a\/b/c\/secret)", true},
      {"p\xC3\xA4sswort", R"(p\u00e4sswort)", true},
      {"p\xC3\xA4sswort", R"(p\u00E4sswort)", true},
      {"p\xC3\xA4/sswort", R"(\u0070\u00e4\/s\u0073wort)", true},
      {"key\xF0\x9F\x98\x80!", R"(key\ud83d\ude00\u0021)", true},
      {"tab\there", R"(tab\there)", true},
      {"tab\there", R"(tab\u0009here)", true},
      {"Pa\"ss\\w0rd", R"(Pa\"ss\\w0rd)", true},
      // URL-encoded, in either case of hex, '+' for a blank.
      {"p w&d", "password=p+w%26d", true},
      {"p w&d", "password=p%20w%26d", true},
      {"\xC3\xA4!", "x=%c3%A4%21", true},
      // HTML's references, and JSON inside a page.
      {"Pa\"ss<1>", "Pa&quot;ss&lt;1&gt;", true},
      {"it's", "it&#39;s", true},
      {"it's", "it&#x27;s", true},
      {"a&b", "a&amp;b", true},
      {"\xC3\xA4", "&#228;", true},
      {"x\"y", R"({"m":"x&quot;y"})", true},
      {"x\"y", R"(x\u0026quot;y)", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SpellsSecret(c.text, c.secret), c.spelled) << c.secret << " in " << c.text;
}

TEST(SecretSpellings, TheFirstRepeatedSecretNamesTheNote) {
  const std::vector<TSecret> secrets = {{"pw-1234", TSecretKind::Password},
                                        {"key-5678", TSecretKind::SessionKey}};
  EXPECT_EQ(RepeatedSecret("nothing here", secrets), std::nullopt);
  EXPECT_EQ(RepeatedSecret("key-5678", secrets), TSecretKind::SessionKey);
  EXPECT_EQ(RepeatedSecret("key-5678 pw%2D1234", secrets), TSecretKind::Password);
  EXPECT_EQ(RepeatedSecretNote(TSecretKind::Password),
            "the server's answer repeats the password; it is not shown");
  EXPECT_EQ(RepeatedSecretNote(TSecretKind::SessionKey),
            "the server's answer repeats the session key; it is not shown");
  EXPECT_EQ(RepeatedSecretError(TSecretKind::Password),
            "ERROR: The server's answer repeats the password; it is not shown");
}

}  // namespace
}  // namespace ravlen
