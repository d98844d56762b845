#include "sources/data_files/item_time.h"

#include <chrono>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ravlen::data_files {

namespace {

constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::int64_t kMsPerDay = 24 * 60 * kMsPerMinute;
// 1601-01-01 to 1899-12-30, and 1899-12-30 to 1970-01-01, in days.
constexpr std::int64_t kDays1601To1899 = 109205;
constexpr std::int64_t kDays1899To1970 = 25569;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The local wall-clock moment of a yearly switch in a given year.
std::int64_t SwitchIn(int year, const ZoneRule::Switch& s) {
  using namespace std::chrono;
  const auto month = std::chrono::month(static_cast<unsigned>(s.month));
  const auto weekday = std::chrono::weekday(static_cast<unsigned>(s.dayOfWeek));
  sys_days day;
  if (s.week >= 5) {
    day = sys_days(std::chrono::year(year) / month / weekday_last(weekday));
  } else {
    day = sys_days(std::chrono::year(year) / month /
                   weekday_indexed(weekday, static_cast<unsigned>(s.week)));
  }
  const std::int64_t days = day.time_since_epoch().count() + kDays1899To1970;
  return days * kMsPerDay + (s.hour * 60 + s.minute) * kMsPerMinute;
}

}  // namespace

std::int64_t UtcMillisecondsFromFileTime(std::int64_t fileTime) {
  return FloorDiv(fileTime, 10000) - kDays1601To1899 * kMsPerDay;
}

OleDate MachineLocalTime(std::int64_t utcMilliseconds) {
#ifdef _WIN32
  // Windows' own zone rules for that instant (daylight saving time as it was then).
  const std::int64_t fileTime = (utcMilliseconds + kDays1601To1899 * kMsPerDay) * 10000;
  const FILETIME utcFile{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  FILETIME localFile{};
  if (fileTime < 0 || !FileTimeToSystemTime(&utcFile, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !SystemTimeToFileTime(&local, &localFile)) {
    return OleDate::FromMilliseconds(utcMilliseconds);
  }
  const std::int64_t localTime =
      (static_cast<std::int64_t>(localFile.dwHighDateTime) << 32) | localFile.dwLowDateTime;
  return OleDate::FromMilliseconds(utcMilliseconds + (localTime - fileTime) / 10000);
#else
  const std::int64_t unixMs = utcMilliseconds - kDays1899To1970 * kMsPerDay;
  const std::time_t seconds = static_cast<std::time_t>(FloorDiv(unixMs, 1000));
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return OleDate::FromMilliseconds(utcMilliseconds);
  }
  // The zone's offset at that instant, applied to the exact milliseconds.
  const std::int64_t offsetSeconds = local.tm_gmtoff;
  return OleDate::FromMilliseconds(utcMilliseconds + offsetSeconds * 1000);
#endif
}

OleDate NoDate() {
  static const OleDate date = OleDate::FromParts({4501, 1, 1, 0, 0, 0, 0});
  return date;
}

bool IsNoDateFileTime(std::int64_t fileTime) {
  // 4501-01-01 and everything after it, as Outlook writes "none".
  return fileTime >= 0x0CB34557A3DD4000LL || fileTime <= 0;
}

OleDate ZoneRule::ToLocal(std::int64_t utcMs) const {
  const std::int64_t standard = utcMs - (bias + standardBias) * kMsPerMinute;
  if (toStandard.month == 0 || toDaylight.month == 0) {
    return OleDate::FromMilliseconds(standard);
  }
  const int year = OleDate::FromMilliseconds(standard).Parts().year;
  // Both switches as UTC instants: into daylight time from standard time, back from daylight.
  const std::int64_t daylightStarts =
      SwitchIn(year, toDaylight) + (bias + standardBias) * kMsPerMinute;
  const std::int64_t daylightEnds =
      SwitchIn(year, toStandard) + (bias + daylightBias) * kMsPerMinute;
  const bool daylight = daylightStarts < daylightEnds
                            ? utcMs >= daylightStarts && utcMs < daylightEnds
                            : utcMs >= daylightStarts || utcMs < daylightEnds;
  return OleDate::FromMilliseconds(utcMs - (bias + (daylight ? daylightBias : standardBias)) *
                                               kMsPerMinute);
}

std::int64_t ZoneRule::ToUtc(const OleDate& local) const {
  // Try standard time first; a local time that maps back to itself is the answer.
  const std::int64_t asStandard = local.Milliseconds() + (bias + standardBias) * kMsPerMinute;
  if (ToLocal(asStandard) == local) {
    return asStandard;
  }
  return local.Milliseconds() + (bias + daylightBias) * kMsPerMinute;
}

namespace {

// A TZREG as both the struct and the definitions' rules store it, from `base`: the three biases,
// then the two switch dates at their offsets from `base` (the struct keeps a year before each).
ZoneRule ReadZoneRule(std::string_view bytes, std::size_t base, std::size_t toStandard,
                      std::size_t toDaylight) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<int>(static_cast<std::uint8_t>(bytes[at]) |
                            (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
  };
  const auto i32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    return static_cast<std::int32_t>(v);
  };
  // A SYSTEMTIME: year, month, day of week, day (the week), hour, minute, second, ms.
  const auto readSwitch = [&](std::size_t at) {
    ZoneRule::Switch s;
    s.month = u16(at + 2);
    s.dayOfWeek = u16(at + 4);
    s.week = u16(at + 6);
    s.hour = u16(at + 8);
    s.minute = u16(at + 10);
    const bool valid = s.month >= 1 && s.month <= 12 && s.dayOfWeek <= 6 && s.week >= 1 &&
                       s.week <= 5 && s.hour < 24 && s.minute < 60;
    return valid ? s : ZoneRule::Switch{};
  };
  ZoneRule rule;
  rule.bias = i32(base);
  rule.standardBias = i32(base + 4);
  rule.daylightBias = i32(base + 8);
  // Biases beyond a day are damage; treat them as none.
  for (std::int32_t* b : {&rule.bias, &rule.standardBias, &rule.daylightBias}) {
    if (*b < -24 * 60 || *b > 24 * 60) {
      *b = 0;
    }
  }
  rule.toStandard = readSwitch(base + toStandard);
  rule.toDaylight = readSwitch(base + toDaylight);
  return rule;
}

std::uint16_t U16At(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

}  // namespace

std::optional<ZoneRule> ParseTimeZoneStruct(std::string_view bytes) {
  if (bytes.size() != 48) {
    return std::nullopt;
  }
  return ReadZoneRule(bytes, 0, 14, 32);
}

std::optional<ZoneRule> ParseTimeZoneDefinition(std::string_view bytes) {
  // Version, header size, a reserved word, the key name's length in UTF-16 units, the name,
  // the number of rules; then rules of 66 bytes: version, reserved, flags, year, 14 bytes
  // unused, and a TZREG whose switch dates follow each other.
  constexpr std::size_t kRuleSize = 66;
  constexpr std::uint16_t kEffectiveRule = 0x0002;
  if (bytes.size() < 8) {
    return std::nullopt;
  }
  const std::size_t countAt = 8 + 2 * static_cast<std::size_t>(U16At(bytes, 6));
  if (countAt + 2 > bytes.size()) {
    return std::nullopt;
  }
  const std::size_t rules = U16At(bytes, countAt);
  const std::size_t first = countAt + 2;
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < rules && first + (i + 1) * kRuleSize <= bytes.size(); ++i) {
    chosen = first + i * kRuleSize;
    if ((U16At(bytes, *chosen + 4) & kEffectiveRule) != 0) {
      break;
    }
  }
  if (!chosen) {
    return std::nullopt;
  }
  return ReadZoneRule(bytes, *chosen + 22, 12, 28);
}

OleDate AllDayDateFromUtc(std::int64_t utcMs) {
  const std::int64_t day = FloorDiv(utcMs, kMsPerDay) * kMsPerDay;
  // Midnight at 11:00 UTC or later is that of the next day east of UTC (New Zealand's
  // summer at 11:00); before, that of the same day west of it.
  return OleDate::FromMilliseconds(utcMs - day < 11 * 60 * kMsPerMinute ? day : day + kMsPerDay);
}

}  // namespace ravlen::data_files
