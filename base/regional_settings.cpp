// The date format codes, the same on every system; the system's settings are read in
// system_posix.cpp and system_win.cpp.
#include "base/regional_settings.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace ravlen {

namespace {

std::string Digits(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

bool IsCodeLetter(char c) {
  return c == 'd' || c == 'm' || c == 'y';
}

}  // namespace

// Codes are taken longest first: "yyyy", "yy", "dd", "d", "mm", "m". A lone "y" is no code.
std::string FormatShortDate(const OleDate& date, const RegionalSettings& settings) {
  const DateTimeParts p = date.Parts();
  const std::string_view format = settings.shortDateFormat;
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    const std::string_view rest = format.substr(i);
    if (rest.starts_with("yyyy")) {
      out += Digits(p.year, 4);
      i += 4;
    } else if (rest.starts_with("yy")) {
      out += Digits(((p.year % 100) + 100) % 100, 2);
      i += 2;
    } else if (rest.starts_with("dd")) {
      out += Digits(p.day, 2);
      i += 2;
    } else if (rest.starts_with("d")) {
      out += std::to_string(p.day);
      i += 1;
    } else if (rest.starts_with("mm")) {
      out += Digits(p.month, 2);
      i += 2;
    } else if (rest.starts_with("m")) {
      out += std::to_string(p.month);
      i += 1;
    } else {
      out += format[i];
      i += 1;
    }
  }
  return out;
}

std::optional<std::string> ShortDateFormatFromPosix(std::string_view format) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      // Our codes have no quoting, so a literal d, m or y cannot be said.
      if (IsCodeLetter(c)) {
        return std::nullopt;
      }
      out += c;
      continue;
    }
    if (++i >= format.size()) {
      return std::nullopt;
    }
    char conversion = format[i];
    bool unpadded = false;
    // glibc's flag "-" drops the padding; the modifiers E and O choose alternative digits or
    // eras, which for the numeric fields below read the same in our codes.
    if (conversion == '-' || conversion == 'O') {
      unpadded = conversion == '-';
      if (++i >= format.size()) {
        return std::nullopt;
      }
      conversion = format[i];
    }
    switch (conversion) {
      case 'd':
        out += unpadded ? "d" : "dd";
        break;
      case 'e':
        out += "d";
        break;
      case 'm':
        out += unpadded ? "m" : "mm";
        break;
      case 'Y':
        out += "yyyy";
        break;
      case 'y':
        out += "yy";
        break;
      case 'D':
        out += "mm/dd/yy";
        break;
      case 'F':
        out += "yyyy-mm-dd";
        break;
      case '%':
        out += '%';
        break;
      default:
        return std::nullopt;
    }
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> ShortDateFormatFromWindows(std::string_view pattern) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'') {
      // Quoted literal text; two quotes stand for one.
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          break;
        }
        if (IsCodeLetter(pattern[i])) {
          return std::nullopt;
        }
        out += pattern[i++];
      }
      if (i >= pattern.size()) {
        return std::nullopt;
      }
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) {
      ++run;
    }
    switch (c) {
      case 'd':
        if (run > 2) {
          return std::nullopt;  // day names
        }
        out += run == 1 ? "d" : "dd";
        break;
      case 'M':
        if (run > 2) {
          return std::nullopt;  // month names
        }
        out += run == 1 ? "m" : "mm";
        break;
      case 'y':
        // "y" (year without century, unpadded) has no code of ours; "yy" is closest.
        out += run <= 2 ? "yy" : "yyyy";
        break;
      case 'g':
      case 'm':
        return std::nullopt;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace ravlen
