#pragma once

// The user's regional date and time settings, and the writing of a date in them.

#include <optional>
#include <string>
#include <string_view>

#include "base/ole_date.h"

namespace ravlen {

// The user's regional date and time settings. The short date format uses the codes d, dd, m,
// mm, yy and yyyy; every other character stands for itself ("dd.mm.yyyy" under German
// settings).
struct RegionalSettings {
  std::string shortDateFormat = "dd.mm.yyyy";
  std::string timeSeparator = ":";
};

// Windows: the user's regional settings. POSIX: the date format of the LC_TIME locale taken
// from the environment, and ":" as the time separator. A front end reads them once and hands
// them to the Outlook session, which the readers take them from.
RegionalSettings LoadSystemRegionalSettings();

// The date part of a date in the short date format of the settings.
std::string FormatShortDate(const OleDate& date, const RegionalSettings& settings);

// A POSIX date format as nl_langinfo(D_FMT) gives it ("%d.%m.%Y") in the codes above
// ("dd.mm.yyyy"); std::nullopt when it holds something those codes cannot say.
std::optional<std::string> ShortDateFormatFromPosix(std::string_view format);
// The same for a Windows short date pattern as LOCALE_SSHORTDATE gives it ("dd.MM.yyyy").
std::optional<std::string> ShortDateFormatFromWindows(std::string_view pattern);

}  // namespace ravlen
