// Conversions between automation values, as COM's VariantChangeType makes them where the
// program can tell, with these choices where COM follows the locale:
// - Numbers in text use "." as the decimal point and no thousands separators. A double becomes
//   its shortest text that reads back as the same double, in plain notation for magnitudes from
//   1E-5 up to below 1E+15 and as "1.5E+20" / "1E-07" outside.
// - A date becomes its date in the regional short date format, a blank, and the time as
//   hh:nn:ss with the regional time separator; the time is left out at exactly midnight.
//   Milliseconds are not shown.
// - Text is read as a date in the form yyyy-mm-dd or in the regional short date format, each
//   optionally followed by a blank and hh:nn or hh:nn:ss.
// - Truth values are "True" and "False" as text and -1 and 0 as numbers (VARIANT_BOOL).
// - A double becomes an integer by rounding half to even; out of range is an error.
#include "sources/automation/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii_text.h"
#include "base/errors.h"
#include "base/regional_settings.h"
#include "sources/automation/automation.h"

namespace ravlen {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// Decimal text: optional sign, digits with an optional "." fraction, optional exponent.
std::optional<double> ParseDecimal(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::int32_t DoubleToInt32(double value) {
  const double rounded = std::nearbyint(value);  // the default rounding mode: half to even
  if (!std::isfinite(rounded) || rounded < -2147483648.0 || rounded > 2147483647.0) {
    throw EConvertError("The number " + Variant(value).ToText() +
                        " is out of the range of a 32-bit integer");
  }
  return static_cast<std::int32_t>(rounded);
}

std::string DoubleToText(double value) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "INF" : "-INF";
  }
  if (value == 0) {
    return "0";
  }
  // The shortest digits that read back as the same double, then our own notation.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  std::string sign;
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') {
      digits += c;
    }
  }
  if (exponent >= 15 || exponent < -5) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) {
      out += "." + digits.substr(1);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp;
  }
  if (exponent < 0) {
    return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= intDigits) {
    return sign + digits + std::string(intDigits - digits.size(), '0');
  }
  return sign + digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

std::string TimeText(const DateTimeParts& p, const std::string& separator) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02d%s%02d%s%02d", p.hour, separator.c_str(), p.minute,
                separator.c_str(), p.second);
  return buffer;
}

// Reads a run of minDigits to maxDigits digits.
bool ReadNumber(std::string_view& text, int minDigits, int maxDigits, int& out) {
  int count = 0;
  int value = 0;
  while (count < maxDigits && count < static_cast<int>(text.size()) && text[count] >= '0' &&
         text[count] <= '9') {
    value = value * 10 + (text[count] - '0');
    ++count;
  }
  if (count < minDigits) {
    return false;
  }
  text.remove_prefix(static_cast<std::size_t>(count));
  out = value;
  return true;
}

bool ReadLiteral(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) {
    return false;
  }
  text.remove_prefix(literal.size());
  return true;
}

// The date part by the short date codes; a two-digit year is taken as 19xx from 30 up, else
// 20xx, as Windows' default two-digit year window does.
bool ReadDateByFormat(std::string_view& text, std::string_view format, DateTimeParts& p) {
  std::size_t i = 0;
  while (i < format.size()) {
    const std::string_view rest = format.substr(i);
    if (rest.starts_with("yyyy")) {
      if (!ReadNumber(text, 4, 4, p.year)) {
        return false;
      }
      i += 4;
    } else if (rest.starts_with("yy")) {
      if (!ReadNumber(text, 2, 2, p.year)) {
        return false;
      }
      p.year += p.year < 30 ? 2000 : 1900;
      i += 2;
    } else if (rest.starts_with("dd") || rest.starts_with("d")) {
      if (!ReadNumber(text, 1, 2, p.day)) {
        return false;
      }
      i += rest.starts_with("dd") ? 2 : 1;
    } else if (rest.starts_with("mm") || rest.starts_with("m")) {
      if (!ReadNumber(text, 1, 2, p.month)) {
        return false;
      }
      i += rest.starts_with("mm") ? 2 : 1;
    } else {
      if (!ReadLiteral(text, format.substr(i, 1))) {
        return false;
      }
      i += 1;
    }
  }
  return true;
}

std::optional<OleDate> ParseDate(std::string_view text, const RegionalSettings& settings) {
  text = Trim(text);
  for (std::string_view format :
       {std::string_view("yyyy-mm-dd"), std::string_view(settings.shortDateFormat)}) {
    std::string_view rest = text;
    DateTimeParts p;
    if (!ReadDateByFormat(rest, format, p)) {
      continue;
    }
    if (!rest.empty()) {
      if (!ReadLiteral(rest, " ")) {
        continue;
      }
      bool ok = ReadNumber(rest, 1, 2, p.hour);
      bool minutes = false;
      for (std::string_view separator :
           {std::string_view(settings.timeSeparator), std::string_view(":")}) {
        if (ok && !separator.empty() && rest.starts_with(separator)) {
          rest.remove_prefix(separator.size());
          ok = ReadNumber(rest, 2, 2, p.minute);
          if (ok && rest.starts_with(separator)) {
            rest.remove_prefix(separator.size());
            ok = ReadNumber(rest, 2, 2, p.second);
          }
          minutes = true;
          break;
        }
      }
      if (!ok || !minutes || !rest.empty()) {
        continue;
      }
    }
    try {
      return OleDate::FromParts(p);
    } catch (const EConvertError&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

[[noreturn]] void NoConversion(const char* from, const char* to) {
  throw EConvertError(std::string("Cannot convert ") + from + " to " + to);
}

}  // namespace

std::string Variant::ToText(const RegionalSettings& settings) const {
  switch (GetType()) {
    case Type::Empty:
      return "";
    case Type::Bool:
      return std::get<bool>(value_) ? "True" : "False";
    case Type::Int32:
      return std::to_string(std::get<std::int32_t>(value_));
    case Type::Double:
      return DoubleToText(std::get<double>(value_));
    case Type::Text:
      return std::get<std::string>(value_);
    case Type::Date: {
      const OleDate date = std::get<OleDate>(value_);
      const DateTimeParts p = date.Parts();
      std::string text = FormatShortDate(date, settings);
      if (p.hour != 0 || p.minute != 0 || p.second != 0) {
        text += " " + TimeText(p, settings.timeSeparator);
      }
      return text;
    }
    case Type::Object:
      NoConversion("an automation object", "text");
  }
  return "";
}

std::int32_t Variant::ToInt32() const {
  switch (GetType()) {
    case Type::Empty:
      return 0;
    case Type::Bool:
      return std::get<bool>(value_) ? -1 : 0;
    case Type::Int32:
      return std::get<std::int32_t>(value_);
    case Type::Double:
    case Type::Date:
    case Type::Text:
      return DoubleToInt32(ToDouble());
    case Type::Object:
      NoConversion("an automation object", "an integer");
  }
  return 0;
}

bool Variant::ToBool() const {
  switch (GetType()) {
    case Type::Empty:
      return false;
    case Type::Bool:
      return std::get<bool>(value_);
    case Type::Int32:
      return std::get<std::int32_t>(value_) != 0;
    case Type::Double:
      return std::get<double>(value_) != 0;
    case Type::Date:
      return std::get<OleDate>(value_).Milliseconds() != 0;
    case Type::Text: {
      const std::string_view text = Trim(std::get<std::string>(value_));
      if (EqualsIgnoringCase(text, "True")) {
        return true;
      }
      if (EqualsIgnoringCase(text, "False")) {
        return false;
      }
      if (const auto number = ParseDecimal(text)) {
        return *number != 0;
      }
      throw EConvertError("\"" + std::get<std::string>(value_) + "\" is not a valid truth value");
    }
    case Type::Object:
      NoConversion("an automation object", "a truth value");
  }
  return false;
}

double Variant::ToDouble() const {
  switch (GetType()) {
    case Type::Empty:
      return 0;
    case Type::Bool:
      return std::get<bool>(value_) ? -1 : 0;
    case Type::Int32:
      return std::get<std::int32_t>(value_);
    case Type::Double:
      return std::get<double>(value_);
    case Type::Date:
      return std::get<OleDate>(value_).ToOleDouble();
    case Type::Text: {
      if (const auto number = ParseDecimal(std::get<std::string>(value_))) {
        return *number;
      }
      throw EConvertError("\"" + std::get<std::string>(value_) + "\" is not a valid number");
    }
    case Type::Object:
      NoConversion("an automation object", "a number");
  }
  return 0;
}

OleDate Variant::ToDate(const RegionalSettings& settings) const {
  switch (GetType()) {
    case Type::Date:
      return std::get<OleDate>(value_);
    case Type::Text: {
      if (const auto date = ParseDate(std::get<std::string>(value_), settings)) {
        return *date;
      }
      throw EConvertError("\"" + std::get<std::string>(value_) + "\" is not a valid date");
    }
    case Type::Object:
      NoConversion("an automation object", "a date");
    default:
      return OleDate::FromOleDouble(ToDouble());
  }
}

AutomationObjectPtr Variant::ToObject() const {
  if (GetType() == Type::Object && std::get<AutomationObjectPtr>(value_)) {
    return std::get<AutomationObjectPtr>(value_);
  }
  throw EOleException("The value is not an automation object");
}

// Values of the same type compare by value, objects by identity; an integer and a double
// compare as numbers. Any other pair of types is unequal.
bool Variant::operator==(const Variant& other) const {
  const Type a = GetType();
  const Type b = other.GetType();
  if ((a == Type::Int32 && b == Type::Double) || (a == Type::Double && b == Type::Int32)) {
    return ToDouble() == other.ToDouble();
  }
  return value_ == other.value_;
}

}  // namespace ravlen
