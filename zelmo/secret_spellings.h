#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravlen {

// The secrets of a session, for the note that an answer repeats one.
enum class TSecretKind { Password, SessionKey };

struct TSecret {
  std::string text;
  TSecretKind kind = TSecretKind::Password;
};

// Whether `text` spells the secret anywhere: as it stands; in any JSON spelling that a server's
// writer may echo it in (escaped slashes, \uXXXX for any character, surrogate pairs, upper- or
// lower-case hex, mixed with plain characters); URL-encoded (%XX in either case, '+' for a
// blank); with HTML's character references (&quot;, &#39;, &#x27;); or JSON-escaped after one of
// those. An empty secret is spelled nowhere.
bool SpellsSecret(std::string_view text, std::string_view secret);

// The kind of the first secret (in the order given) that `text` spells, nullopt for none.
std::optional<TSecretKind> RepeatedSecret(std::string_view text,
                                          const std::vector<TSecret>& secrets);

// What stands in place of an answer that repeats a secret: "the server's answer repeats the
// password; it is not shown" (or "the session key"). Never a part of the answer: a text with the
// secret masked would tell where it stands, and around a short secret, what it is.
std::string RepeatedSecretNote(TSecretKind kind);
// The same as an error of its own: "ERROR: The server's answer repeats the password; it is not
// shown".
std::string RepeatedSecretError(TSecretKind kind);

}  // namespace ravlen
