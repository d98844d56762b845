/*
 * Tests whether a server's answer contains a secret under any of several decodings, and builds the
 * texts shown in place of such an answer. SpellsSecret makes seven spellings of the text: raw,
 * JSON-unescaped, percent-decoded, HTML-decoded and some combinations of these. It then searches
 * each spelling for the secret, byte for byte. RepeatedSecret tries the secrets in order and
 * reports the kind of the first one that matches. The decoders are lenient: a sequence they cannot
 * decode is kept as written instead of failing.
 */
#include "zelmo/secret_spellings.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ravlen {
namespace {

// The text with JSON's escapes decoded, and for each decoded byte the range of the text that
// spelled it. Anything that is no valid escape stands for itself.
struct TDecoded {
  std::string bytes;
  std::vector<std::pair<size_t, size_t>> from;  // [begin, end) in the text, per byte

  void Add(std::string_view spelled, size_t begin, size_t end) {
    for (const char c : spelled) {
      bytes += c;
      from.emplace_back(begin, end);
    }
  }
};

std::optional<unsigned> Hex4(std::string_view text, size_t at) {
  // Either case of hex is accepted. Too few bytes or any non-hex character gives nullopt, which
  // makes Decode keep the backslash as a literal.
  if (at + 4 > text.size()) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    // 16 marks a character that is not a hex digit.
    const unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                           : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                  : 16u;
    if (digit == 16) {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

// Encodes without any checks, so a lone surrogate becomes a three-byte sequence. Both callers pass
// at most 0x10FFFF. For example, 0xE9 gives the bytes 0xC3 0xA9.
std::string Utf8(unsigned codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += char(codePoint);
  } else if (codePoint < 0x800) {
    out += char(0xC0 | (codePoint >> 6));
    out += char(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += char(0xE0 | (codePoint >> 12));
    out += char(0x80 | ((codePoint >> 6) & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  } else {
    out += char(0xF0 | (codePoint >> 18));
    out += char(0x80 | ((codePoint >> 12) & 0x3F));
    out += char(0x80 | ((codePoint >> 6) & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  }
  return out;
}

TDecoded Decode(std::string_view text) {
  TDecoded decoded;
  decoded.bytes.reserve(text.size());
  decoded.from.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A backslash that is the last byte stands for itself.
    if (text[i] != '\\' || i + 1 == text.size()) {
      decoded.Add(text.substr(i, 1), i, i + 1);
      ++i;
      continue;
    }
    const char c = text[i + 1];
    const std::string_view simple = "\"\\/bfnrt";
    const std::string_view meant = "\"\\/\b\f\n\r\t";
    if (const size_t k = simple.find(c); k != std::string_view::npos) {
      decoded.Add(meant.substr(k, 1), i, i + 2);
      i += 2;
      continue;
    }
    // A backslash before any other character, or before a u without four hex digits, is kept on
    // its own. The next pass then reads the following byte as plain text.
    const std::optional<unsigned> unit = c == 'u' ? Hex4(text, i + 2) : std::nullopt;
    if (!unit) {
      decoded.Add(text.substr(i, 1), i, i + 1);
      ++i;
      continue;
    }
    // A high surrogate followed by a low one is one character beyond the first plane.
    if (*unit >= 0xD800 && *unit <= 0xDBFF && text.substr(i + 6, 2) == "\\u") {
      if (const auto low = Hex4(text, i + 8); low && *low >= 0xDC00 && *low <= 0xDFFF) {
        decoded.Add(Utf8(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00)), i, i + 12);
        i += 12;
        continue;
      }
    }
    // A high surrogate without a valid low partner, and any lone low surrogate, is encoded on its
    // own.
    decoded.Add(Utf8(*unit), i, i + 6);
    i += 6;
  }
  return decoded;
}

// %XX in either case and '+' for a blank; anything else stands for itself.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    // The test i + 2 < size requires both digits, so a trailing "%" or "%4" stays literal. For
    // example, "%2f" gives '/', and i then moves past both digits.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// HTML's character references: the named ones a page escapes text with, and numeric ones.
std::string HtmlDecoded(std::string_view text) {
  // Only these five named references are decoded. Any other, such as &nbsp;, keeps its ampersand
  // and name as written.
  static const std::pair<std::string_view, std::string_view> named[] = {
      {"&quot;", "\""}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    bool done = false;
    for (const auto& [entity, meant] : named) {
      if (text.substr(i, entity.size()) == entity) {
        out += meant;
        // The loop's ++i then steps past the last byte of the entity.
        i += entity.size() - 1;
        done = true;
        break;
      }
    }
    const size_t semicolon = text.find(';', i);
    // A numeric reference must close with ';' at most 10 bytes after the '&', which bounds how
    // many digits are read. For example, &#39; and &#x27; both give 39.
    if (!done && text.substr(i, 2) == "&#" && semicolon != std::string_view::npos &&
        semicolon - i <= 10) {
      const bool isHex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
      const std::string digits(text.substr(i + (isHex ? 3 : 2), semicolon - i - (isHex ? 3 : 2)));
      unsigned value = 0;
      bool good = !digits.empty();
      for (const char c : digits) {
        const int digit = c >= '0' && c <= '9'            ? c - '0'
                          : isHex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : isHex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : -1;
        good = good && digit >= 0;
        // The value is clamped at 0x10FFFF after each digit, so a long run of digits cannot
        // overflow. A bad digit resets the value to 0 and keeps good false.
        value = good ? std::min(value * (isHex ? 16u : 10u) + unsigned(digit), 0x10FFFFu) : 0;
      }
      if (good) {
        out += Utf8(value);
        i = semicolon;
        done = true;
      }
    }
    // When nothing decoded, only the '&' is emitted, and the following bytes are copied on later
    // passes.
    if (!done)
      out += '&';
  }
  return out;
}

}  // namespace

bool SpellsSecret(std::string_view text, std::string_view secret) {
  if (secret.empty())
    return false;
  // json is decoded once and reused by three spellings. The last spelling decodes HTML first and
  // JSON second, the reverse order of HtmlDecoded(json).
  const std::string json = Decode(text).bytes;
  const std::string spellings[] = {std::string(text),
                                   json,
                                   PercentDecoded(text),
                                   PercentDecoded(json),
                                   HtmlDecoded(text),
                                   HtmlDecoded(json),
                                   Decode(HtmlDecoded(text)).bytes};
  for (const std::string& spelling : spellings) {
    if (spelling.find(secret) != std::string::npos)
      return true;
  }
  return false;
}

std::optional<TSecretKind> RepeatedSecret(std::string_view text,
                                          const std::vector<TSecret>& secrets) {
  // When the text spells several secrets, the order of secrets decides which kind is reported.
  for (const TSecret& secret : secrets) {
    if (SpellsSecret(text, secret.text))
      return secret.kind;
  }
  return std::nullopt;
}

std::string RepeatedSecretNote(TSecretKind kind) {
  return std::string("the server's answer repeats the ") +
         (kind == TSecretKind::Password ? "password" : "session key") + "; it is not shown";
}

std::string RepeatedSecretError(TSecretKind kind) {
  return std::string("ERROR: The server's answer repeats the ") +
         (kind == TSecretKind::Password ? "password" : "session key") + "; it is not shown";
}

}  // namespace ravlen
