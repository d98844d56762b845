/*
 * Turns Outlook values into text for JSON record bodies and item-list labels. Each conversion goes
 * through the given regional settings, so a text value can be read as a date in the user's format.
 */
#include "reader/value_text.h"

#include <cstdio>

#include "base/regional_settings.h"

namespace ravlen {

namespace {

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace

std::string DateText(const Variant& value, const RegionalSettings& settings) {
  const DateTimeParts parts = value.ToDate(settings).Parts();
  const std::string& separator = settings.timeSeparator;
  char year[16];
  // Four digits at least, so year 5 is "0005".
  std::snprintf(year, sizeof year, "%04d", parts.year);
  return std::string(year) + "-" + TwoDigits(parts.month) + "-" + TwoDigits(parts.day) + " " +
         TwoDigits(parts.hour) + separator + TwoDigits(parts.minute) + separator +
         TwoDigits(parts.second);
}

std::string JsonText(const Variant& value, const RegionalSettings& settings) {
  const std::string text = value.ToText(settings);
  std::string result;
  // An eighth more room than the text, for the longer escapes.
  result.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        result += "\\\\";
        break;
      case '"':
        result += "\\\"";
        break;
      case '\r':
        // A CR LF pair is one line break: "a\r\nb" becomes "a\nb", and i skips the LF.
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          result += "\\n";
          ++i;
        } else {
          result += "\\u000D";
        }
        break;
      case '\n':
        result += "\\n";
        break;
      case '\t':
        result += "    ";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(c));
          result += escape;
        } else {
          result += c;
        }
    }
  }
  return result;
}

std::string LabelText(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    if (c == '=' || c == '\r' || c == '\n') {
      c = ' ';
    }
  }
  return result;
}

std::string ShortDateText(const Variant& value, const RegionalSettings& settings) {
  return FormatShortDate(value.ToDate(settings), settings);
}

}  // namespace ravlen
