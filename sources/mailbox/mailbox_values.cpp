/*
 * Turns the text forms of a mailbox file into values, and reports malformed text as std::nullopt.
 * ParseMailboxDate first checks where the separators of a date string sit, then reads each numeric
 * field with Digits. It leaves range checks to OleDate::FromParts. DecodeBase64 gathers six bits
 * per character from Base64Value, writes three bytes for every four characters, and checks the
 * leftover characters and the padding at the end.
 */
#include "sources/mailbox/mailbox_values.h"

#include <cstdint>

#include "base/errors.h"

namespace ravlen::mailbox {

namespace {

// Reads exactly count decimal digits from position at into out, so "2013" read from 0 with count 4
// gives 2013. It returns false if the span runs past the end or holds a non-digit, and out may
// then hold a partial value.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) {
    return false;
  }
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// Maps a character of the standard base64 alphabet to its six-bit value: A-Z give 0-25, a-z give
// 26-51, 0-9 give 52-61, '+' gives 62 and '/' gives 63. Every other character, '=' included, gives
// -1.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  if (c == '/') {
    return 63;
  }
  return -1;
}

}  // namespace

std::optional<OleDate> ParseMailboxDate(std::string_view text) {
  DateTimeParts p;
  // The length is checked first, so the fixed indexes stay in range; text[19] is read only when
  // the length is 23.
  const bool shape = (text.size() == 19 || text.size() == 23) && text[4] == '-' && text[7] == '-' &&
                     text[10] == ' ' && text[13] == ':' && text[16] == ':' &&
                     (text.size() == 19 || text[19] == '.');
  if (!shape || !Digits(text, 0, 4, p.year) || !Digits(text, 5, 2, p.month) ||
      !Digits(text, 8, 2, p.day) || !Digits(text, 11, 2, p.hour) ||
      !Digits(text, 14, 2, p.minute) || !Digits(text, 17, 2, p.second) ||
      (text.size() == 23 && !Digits(text, 20, 3, p.millisecond))) {
    return std::nullopt;
  }
  // FromParts throws EConvertError for fields out of range, such as month 13 or 2013-02-29, and
  // that becomes std::nullopt here.
  try {
    return OleDate::FromParts(p);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  int padding = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') {
      continue;
    }
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padding > 0) {
      return std::nullopt;  // a foreign character, or data after the padding
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    // Four characters hold 24 bits. For example, the values 19, 22, 5 and 46 give bits 0x4D616E,
    // which become the bytes 0x4D, 0x61 and 0x6E.
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // A single leftover character carries only six bits, too few for a byte. When there is padding,
  // the leftovers and '=' must fill a group of four, so "QQ==" passes and "QQ=" fails; a tail with
  // no padding at all is accepted.
  if (count == 1 || padding > 2 || (padding > 0 && count + padding != 4)) {
    return std::nullopt;
  }
  // Two leftover characters hold 12 bits, and the top 8 form one byte; three hold 18 bits, and the
  // top 16 form two bytes. The low bits left over are dropped without being checked.
  if (count == 2) {
    out += static_cast<char>((bits >> 4) & 0xFF);
  } else if (count == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

}  // namespace ravlen::mailbox
