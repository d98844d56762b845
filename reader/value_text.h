#pragma once

// How Outlook values are written into labels and record bodies.

#include <string>

#include "base/regional_settings.h"
#include "sources/automation/variant.h"

namespace ravlen {

// A date and time as "yyyy-mm-dd hh:nn:ss", the two ":" being the time separator of the
// regional settings. Throws EConvertError when the value is no date.
std::string DateText(const Variant& value, const RegionalSettings& settings);

// The value as text, escaped to stand inside a JSON string on one line: backslash and double
// quote are escaped, CR LF and LF become \n, TAB becomes four blanks, and every other character
// below 0x20 (a lone CR too) becomes \u00XX.
std::string JsonText(const Variant& value, const RegionalSettings& settings);

// A label for the item list: "=" would end the label early and CR or LF would cut the entry in
// two, so each becomes one blank.
std::string LabelText(const std::string& text);

// The date part of a date in the user's short date format.
std::string ShortDateText(const Variant& value, const RegionalSettings& settings);

}  // namespace ravlen
