#pragma once

// The times of Outlook items. The file stores instants in UTC; Outlook shows them in the
// machine's time zone (TZ honoured here). All-day items and recurrence dates keep the calendar
// date of the time zone stored with the item.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/ole_date.h"

namespace ravlen::data_files {

// A FILETIME (100 ns since 1601-01-01) as milliseconds since 1899-12-30, both in UTC.
std::int64_t UtcMillisecondsFromFileTime(std::int64_t fileTime);

// The wall-clock time of a UTC instant in the machine's time zone.
OleDate MachineLocalTime(std::int64_t utcMilliseconds);

// Outlook's date for "none" (4501-01-01), and the FILETIME it is stored as.
OleDate NoDate();
bool IsNoDateFileTime(std::int64_t fileTime);

// A time zone as the item stores it (the TZREG structure of PidLidTimeZoneStruct): biases in
// minutes west of UTC and the yearly switch dates.
struct ZoneRule {
  struct Switch {
    int month = 0;      // 0: no daylight saving time
    int dayOfWeek = 0;  // 0 Sunday
    int week = 0;       // 1..4, 5 the last in the month
    int hour = 0;
    int minute = 0;
  };
  std::int32_t bias = 0;
  std::int32_t standardBias = 0;
  std::int32_t daylightBias = 0;
  Switch toStandard;
  Switch toDaylight;

  OleDate ToLocal(std::int64_t utcMilliseconds) const;
  std::int64_t ToUtc(const OleDate& local) const;
};

// std::nullopt for anything but a 48-byte structure.
std::optional<ZoneRule> ParseTimeZoneStruct(std::string_view bytes);

// The effective rule of a TZDEFINITION (PidLidAppointmentTimeZoneDefinitionRecur, ...StartDisplay,
// ...EndDisplay): the rule flagged as effective, else the last one; std::nullopt for a blob that
// is cut short or holds no rule.
std::optional<ZoneRule> ParseTimeZoneDefinition(std::string_view bytes);

// The start of the calendar day that an all-day item stored at this UTC instant has in its own
// zone, when no zone stored with it says so: the item begins at midnight there, and the zones
// from UTC-11 to UTC+13 (with UTC+14 read as UTC-10) tell which midnight that is.
OleDate AllDayDateFromUtc(std::int64_t utcMilliseconds);

}  // namespace ravlen::data_files
