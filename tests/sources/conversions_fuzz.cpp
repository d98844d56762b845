// Fuzzes the conversions with text and numbers from the fuzzer, checking what must hold for any
// input: only EConvertError for what cannot be converted, numbers and dates that survive their
// own round trip, and no crash in the format codes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/ole_date.h"
#include "base/regional_settings.h"
#include "sources/automation/variant.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

void Text(const std::string& text) {
  using ravlen::Variant;
  const Variant value(text);
  try {
    const double number = value.ToDouble();
    // The text of a double reads back as the same double.
    Check(Variant(Variant(number).ToText()).ToDouble() == number);
  } catch (const ravlen::EConvertError&) {
  }
  try {
    value.ToInt32();
  } catch (const ravlen::EConvertError&) {
  }
  try {
    value.ToBool();
  } catch (const ravlen::EConvertError&) {
  }
  try {
    const ravlen::OleDate date = value.ToDate();
    Check(Variant(date).ToText().size() > 0);
  } catch (const ravlen::EConvertError&) {
  }
}

void Formats(const std::string& text) {
  const ravlen::OleDate date = ravlen::OleDate::FromParts({2013, 4, 1, 10, 5, 9});
  ravlen::FormatShortDate(date, {text, ":"});
  for (const auto& converted :
       {ravlen::ShortDateFormatFromPosix(text), ravlen::ShortDateFormatFromWindows(text)}) {
    if (converted) {
      ravlen::FormatShortDate(date, {*converted, ":"});
    }
  }
  try {
    ravlen::Variant(text).ToDate(ravlen::RegionalSettings{text, "."});
  } catch (const ravlen::EConvertError&) {
  }
}

void OleDouble(const std::uint8_t* data, std::size_t size) {
  double value = 0;
  std::memcpy(&value, data, size < sizeof value ? size : sizeof value);
  try {
    const ravlen::OleDate date = ravlen::OleDate::FromOleDouble(value);
    // Whole milliseconds survive the way through a double and back.
    Check(ravlen::OleDate::FromOleDouble(date.ToOleDouble()) == date);
    const ravlen::DateTimeParts p = date.Parts();
    Check(ravlen::OleDate::FromParts(p) == date);
  } catch (const ravlen::EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      Text(text);
      break;
    case 1:
      Formats(text);
      break;
    default:
      OleDouble(data + 1, size - 1);
      break;
  }
  return 0;
}
