#pragma once

// The recurrence blobs of appointments and tasks (the AppointmentRecurrencePattern and
// RecurrencePattern structures that Outlook stores), parsed into their fields, and the view
// of them that Outlook's RecurrencePattern object gives.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/ole_date.h"

namespace ravlen::data_files {

class RecurrenceBlobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Dates inside the blobs count minutes since 1601-01-01, in the item's own time zone.
OleDate DateFromBlobMinutes(std::uint32_t minutes);

struct RecurrencePatternBlob {
  std::uint16_t recurFrequency = 0;  // 0x200A daily, 0x200B weekly, 0x200C monthly, 0x200D yearly
  std::uint16_t patternType = 0;     // 0 day, 1 week, 2 month, 3 month-nth, 4 month-end, 0xA..0xC
  std::uint16_t calendarType = 0;
  std::uint32_t firstDateTime = 0;
  std::uint32_t period = 0;
  std::uint32_t dayOfWeekMask = 0;  // week and month-nth patterns
  std::uint32_t dayOfMonth = 0;     // month patterns
  std::uint32_t nthWeek = 0;        // month-nth patterns: 1..4, 5 the last
  std::uint32_t endType = 0;        // 0x2021 by date, 0x2022 after a count, 0x2023 never
  std::uint32_t occurrenceCount = 0;
  std::uint32_t firstDayOfWeek = 0;
  std::vector<std::uint32_t> deletedInstanceDates;   // originals of deleted and changed ones
  std::vector<std::uint32_t> modifiedInstanceDates;  // changed ones
  std::uint32_t startDate = 0;
  std::uint32_t endDate = 0;
};

// One changed occurrence. The optional fields are those the occurrence overrides.
struct ExceptionInfoBlob {
  std::uint32_t startDateTime = 0;
  std::uint32_t endDateTime = 0;
  std::uint32_t originalStartDate = 0;
  std::uint16_t overrideFlags = 0;
  std::optional<std::string> subject;  // UTF-8
  std::optional<std::uint32_t> meetingType;
  std::optional<std::uint32_t> reminderDelta;
  std::optional<std::uint32_t> reminderSet;
  std::optional<std::string> location;  // UTF-8
  std::optional<std::uint32_t> busyStatus;
  std::optional<std::uint32_t> attachment;
  std::optional<std::uint32_t> subType;  // all-day
  std::optional<std::uint32_t> appointmentColor;
};

struct AppointmentRecurrenceBlob {
  RecurrencePatternBlob pattern;
  std::uint32_t writerVersion2 = 0;
  std::uint32_t startTimeOffset = 0;  // minutes after midnight
  std::uint32_t endTimeOffset = 0;
  std::vector<ExceptionInfoBlob> exceptions;
};

// Both throw RecurrenceBlobError saying what is wrong and where; bytes left over count as
// damage too.
RecurrencePatternBlob ParseRecurrencePattern(std::string_view bytes);
AppointmentRecurrenceBlob ParseAppointmentRecurrence(std::string_view bytes);

// What Outlook's RecurrencePattern object reports for a pattern.
struct OutlookRecurrence {
  std::int32_t recurrenceType =
      0;  // olRecursDaily 0, Weekly 1, Monthly 2, MonthNth 3, Yearly 5, YearNth 6
  std::int32_t interval = 1;
  std::int32_t dayOfWeekMask = 0;
  std::int32_t dayOfMonth = 0;
  std::int32_t monthOfYear = 0;
  std::int32_t instance = 0;
  OleDate patternStartDate;
  OleDate patternEndDate;
  bool noEndDate = false;
  std::int32_t occurrences = 0;
};

OutlookRecurrence ToOutlookRecurrence(const RecurrencePatternBlob& pattern);

}  // namespace ravlen::data_files
