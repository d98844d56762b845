/*
 * Checks JSON text with a scanner and picks out one member of its outermost object; it also
 * escapes plain text for use inside a JSON string. TJsonScanner moves a single position forward
 * over the text. JsonMemberText walks the outer object's members itself and hands each value to
 * SkipValue. SkipValue handles nesting with a stack of the closing brackets still expected. Any
 * malformed spot makes JsonMemberText give back the key itself, so a caller cannot tell a broken
 * answer from a missing member. JsonEscape does not use the scanner.
 */
#include "zelmo/json_text.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace ravlen {
namespace {

// A validating scanner over JSON text. Containers are tracked on an explicit stack rather than
// by recursion, so deeply nested answers cannot exhaust the call stack.
class TJsonScanner {
 public:
  explicit TJsonScanner(std::string_view text) : s_(text) {}

  size_t pos() const { return p_; }
  bool AtEnd() const { return p_ >= s_.size(); }

  void SkipWhitespace() {
    while (p_ < s_.size() &&
           (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) {
      ++p_;
    }
  }

  // Consumes c only when it comes next. A false result leaves the position unchanged, so callers
  // can try several alternatives in turn.
  bool Take(char c) {
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }

  bool Peek(char c) const { return p_ < s_.size() && s_[p_] == c; }

  // A string with its quotes; raw control bytes and unknown escapes make it malformed.
  bool SkipString() {
    if (!Take('"'))
      return false;
    while (p_ < s_.size()) {
      // Only bytes below 0x20 outside escapes are rejected. Bytes of 0x80 and above pass without
      // any UTF-8 check.
      const auto c = static_cast<unsigned char>(s_[p_++]);
      if (c == '"')
        return true;
      if (c < 0x20)
        return false;
      if (c != '\\')
        continue;
      if (p_ >= s_.size())
        return false;
      const char e = s_[p_++];
      if (e == 'u') {
        for (int i = 0; i < 4; ++i) {
          if (p_ >= s_.size() || !IsHexDigit(s_[p_]))
            return false;
          ++p_;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    // Running out of text before a closing quote leaves the string unterminated.
    return false;
  }

  // One complete value of any kind, nested containers included.
  bool SkipValue() {
    // Each open container still needs the bracket held in closers, innermost last, so the size of
    // closers is the nesting depth. For {"a":[1]} it grows to '}' and then ']', and the 1 is
    // followed by popping ']' and then '}'.
    std::vector<char> closers;
    for (;;) {
      SkipWhitespace();
      if (AtEnd())
        return false;
      // valueDone is false when a container was opened and its first element is still to come. The
      // outer loop then reads that element instead of closing anything.
      bool valueDone = true;
      if (Take('{')) {
        SkipWhitespace();
        if (!Take('}')) {
          closers.push_back('}');
          if (!SkipMemberName())
            return false;
          valueDone = false;
        }
      } else if (Take('[')) {
        SkipWhitespace();
        if (!Take(']')) {
          closers.push_back(']');
          valueDone = false;
        }
      } else if (Peek('"')) {
        if (!SkipString())
          return false;
      } else if (!SkipScalar()) {
        return false;
      }
      if (!valueDone)
        continue;
      // After a value: close containers or move on to the next element.
      for (;;) {
        // An empty stack means the top-level value is finished; any text after it is left for the
        // caller.
        if (closers.empty())
          return true;
        SkipWhitespace();
        if (Take(',')) {
          // After a comma inside an object, the next member name is read here, so the outer loop
          // resumes at its value. A comma right before a closer fails on the next pass, because a
          // value is required there.
          if (closers.back() == '}' && !SkipMemberName())
            return false;
          break;
        }
        if (!Take(closers.back()))
          return false;
        closers.pop_back();
      }
    }
  }

  // `"name"` followed by a colon, whitespace allowed around both.
  bool SkipMemberName() {
    SkipWhitespace();
    if (!SkipString())
      return false;
    SkipWhitespace();
    return Take(':');
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  bool TakeWord(std::string_view word) {
    // substr is shortened near the end of the text, so a partial word at the end compares unequal
    // instead of reading past it.
    if (s_.substr(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  bool TakeDigits() {
    const size_t start = p_;
    while (p_ < s_.size() && IsDigit(s_[p_]))
      ++p_;
    return p_ > start;
  }

  // Literals are matched as prefixes, and numbers follow JSON's grammar: an optional minus, then a
  // lone 0 or a run of digits, then an optional fraction and exponent. For "01" this stops after
  // the 0, and the caller then fails on the 1.
  bool SkipScalar() {
    if (TakeWord("true") || TakeWord("false") || TakeWord("null"))
      return true;
    Take('-');
    if (Take('0')) {
      // A leading zero stands alone.
    } else if (!TakeDigits()) {
      return false;
    }
    if (Take('.') && !TakeDigits())
      return false;
    if (Take('e') || Take('E')) {
      if (!Take('+'))
        Take('-');
      if (!TakeDigits())
        return false;
    }
    return true;
  }

  std::string_view s_;
  size_t p_ = 0;
};

}  // namespace

std::string JsonMemberText(std::string_view json, std::string_view key) {
  TJsonScanner scan(json);
  std::optional<std::string_view> found;
  scan.SkipWhitespace();
  if (!scan.Take('{'))
    return std::string(key);
  scan.SkipWhitespace();
  if (!scan.Take('}')) {
    for (;;) {
      scan.SkipWhitespace();
      const size_t nameStart = scan.pos();
      if (!scan.SkipString())
        return std::string(key);
      // SkipString succeeded, so the name spans nameStart to pos with both quotes included.
      // Dropping one byte at each end keeps its escapes as written. For "ab" starting at 3, pos
      // becomes 7 and the name is the 2 bytes from 4.
      const std::string_view name = json.substr(nameStart + 1, scan.pos() - nameStart - 2);
      scan.SkipWhitespace();
      if (!scan.Take(':'))
        return std::string(key);
      scan.SkipWhitespace();
      const size_t valueStart = scan.pos();
      if (!scan.SkipValue())
        return std::string(key);
      // The first of duplicate members wins, as the server's own readers do.
      if (!found && name == key)
        found = json.substr(valueStart, scan.pos() - valueStart);
      scan.SkipWhitespace();
      if (scan.Take(','))
        continue;
      if (scan.Take('}'))
        break;
      return std::string(key);
    }
  }
  scan.SkipWhitespace();
  // Only whitespace may follow the closing brace. Trailing text rejects the answer even when the
  // member was found.
  if (!scan.AtEnd() || !found)
    return std::string(key);
  std::string_view value = *found;
  // Only a string value starts with a quote, and SkipValue has already checked its closing quote,
  // so stripping both ends is exact. Numbers, literals and containers come back as written.
  if (value.size() >= 2 && value.front() == '"')
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string JsonEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The extra 8 bytes leave room for a few escapes before the string has to grow.
  out.reserve(text.size() + 8);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

}  // namespace ravlen
