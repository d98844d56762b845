#pragma once

// The nested parts of an event record as typed values: the recurrence rule (RFC 5545's rule
// parts as the server takes them), the exdate list and the alarms, each written to the record's
// JSON in one place. How Outlook's RecurrencePattern becomes a rule is here too, apart from
// reading it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravlen {

// Outlook's RecurrenceType values.
constexpr std::int32_t kRecursDaily = 0;
constexpr std::int32_t kRecursWeekly = 1;
constexpr std::int32_t kRecursMonthly = 2;
constexpr std::int32_t kRecursMonthNth = 3;
constexpr std::int32_t kRecursYearly = 5;
constexpr std::int32_t kRecursYearNth = 6;

enum class Weekday { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

// "MO,WE" or "2TU": days with an optional position in front of the first code only.
struct ByDay {
  std::int32_t position = 0;  // 0: none; 1 to 4, or -1 for the last
  std::vector<Weekday> days;  // in the order they are written

  bool operator==(const ByDay&) const = default;
};

struct RecurrenceRule {
  enum class Frequency { Daily, Weekly, Monthly, Yearly };

  // None: the pattern has a type the server knows no rule for; written as an empty object.
  std::optional<Frequency> frequency;
  std::int32_t interval = 1;
  std::optional<std::string> untilDate;  // "YYYY-MM-DD", the last day that may hold one
  std::optional<ByDay> byDay;
  // One day is written as a number, several as a text of numbers ("28,29,30"); -1 is the last
  // day of the month.
  std::vector<std::int32_t> byMonthDay;
  std::optional<std::int32_t> bySetPos;
  std::optional<std::int32_t> byMonth;

  bool operator==(const RecurrenceRule&) const = default;
};

// What Outlook's RecurrencePattern reports, as far as the rule needs it.
struct OutlookPatternValues {
  std::int32_t recurrenceType = 0;  // olRecursDaily 0, Weekly 1, Monthly 2, MonthNth 3,
                                    // Yearly 5, YearNth 6
  std::int32_t interval = 1;
  std::int32_t dayOfWeekMask = 0;  // Sunday 1, Monday 2, ... Saturday 64
  std::int32_t dayOfMonth = 0;
  std::int32_t monthOfYear = 0;
  std::int32_t instance = 0;           // 1 to 4, 5 for the last
  std::optional<std::string> endDate;  // "YYYY-MM-DD"; none when the series has no end
};

// The rule whose occurrences are the pattern's:
// - a daily pattern with a day mask ("every weekday") is the weekly rule over those days;
// - a month day that a month lacks falls on its last day, as in Outlook: day 31 (and a yearly
//   day past its month's shortest length, 29 February) is -1, day 29 or 30 of every month is the
//   last of the days 28 to that day;
// - "the n-th of several days" counts the days together (bysetpos), one day keeps its position;
// - a yearly interval that is a multiple of 12 counts months and is read as years.
RecurrenceRule RuleOfPattern(const OutlookPatternValues& pattern);

// The days of a day-of-week mask, Saturday first.
std::vector<Weekday> DaysOfMask(std::int32_t mask);
// "FR,WE,MO" for Monday, Wednesday and Friday.
std::string DayCodes(const std::vector<Weekday>& days);

// `"rrule":{...},` with the members in the order the server has always been sent them.
std::string RuleMember(const RecurrenceRule& rule);
// `"exdate":[...],` for the given "YYYY-MM-DD hh:mm:ss" dates; nothing for none.
std::string ExDateMember(const std::vector<std::string>& dates);
// The members of an event that is no series: `"exdate":"","rrule":"","rrule_until":"",`.
std::string NoRuleMembers();
// `"alarms":[{"minutes_before":"15"}],`
std::string AlarmsMember(std::int32_t minutesBefore);

}  // namespace ravlen
