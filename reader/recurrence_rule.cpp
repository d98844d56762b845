/*
 * Turns an Outlook recurrence pattern into a rule and writes a series' record members:
 * RuleOfPattern maps the pattern's type, interval, end, day mask, instance, day and month onto a
 * RecurrenceRule, and RuleMember renders that rule as the "rrule" member. The other helpers give
 * the "exdate" member, the empty rule members of an item without a series, and the "alarms"
 * member, each ending in a comma so that members can be concatenated into a record body.
 */
#include "reader/recurrence_rule.h"

#include <array>
#include <utility>

namespace ravlen {

namespace {

constexpr std::int32_t kMonthsPerYear = 12;

// The fewest days each month has (February in a common year).
constexpr std::array<std::int32_t, 12> kShortestMonth = {31, 28, 31, 30, 31, 30,
                                                         31, 31, 30, 31, 30, 31};

// Indexes the table by the Weekday's underlying value, so the table's Sunday-first order has to
// match that enum.
const char* Code(Weekday day) {
  static constexpr std::array<const char*, 7> kCodes = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  return kCodes[static_cast<std::size_t>(day)];
}

std::string ByDayText(const ByDay& byDay) {
  // Position 0 writes only the codes: {2, [MO]} gives "2MO", {0, [MO, FR]} gives "MO,FR".
  std::string text = byDay.position == 0 ? std::string() : std::to_string(byDay.position);
  return text + DayCodes(byDay.days);
}

// Instance 5 is the last such day; a position counts over all the days of the mask together.
void AppendNthDay(RecurrenceRule& rule, const OutlookPatternValues& pattern) {
  // Example: instance 2 with mask 2 gives byday "2MO"; with mask 62 the five days share bysetpos
  // 2, the second weekday of the month.
  const std::int32_t position = pattern.instance > 4 ? -1 : pattern.instance;
  ByDay byDay{0, DaysOfMask(pattern.dayOfWeekMask)};
  if (byDay.days.size() > 1) {
    rule.bySetPos = position;
  } else {
    byDay.position = position;
  }
  rule.byDay = std::move(byDay);
}

// Outlook puts a day that a month lacks on its last day; the server skips such months.
std::vector<std::int32_t> MonthDays(std::int32_t day, std::int32_t shortest, std::int32_t longest,
                                    RecurrenceRule& rule) {
  // Example with shortest 28 and longest 31: day 15 stays {15}, day 31 becomes {-1}, and day 30
  // becomes {28, 29, 30} with bysetpos -1, the last of them that the month has: 28 in a common
  // February, 30 in April.
  if (day <= shortest || day < 1) {
    return {day};
  }
  if (day >= longest) {
    return {-1};
  }
  std::vector<std::int32_t> days;
  for (std::int32_t d = shortest; d <= day; ++d) {
    days.push_back(d);
  }
  rule.bySetPos = -1;
  return days;
}

}  // namespace

// Takes the bits from 64 down to 1, so the days come out Saturday first: mask 62 gives Friday,
// Thursday, Wednesday, Tuesday, Monday.
std::vector<Weekday> DaysOfMask(std::int32_t mask) {
  static constexpr std::array<std::pair<std::int32_t, Weekday>, 7> kDays = {{
      {64, Weekday::Saturday},
      {32, Weekday::Friday},
      {16, Weekday::Thursday},
      {8, Weekday::Wednesday},
      {4, Weekday::Tuesday},
      {2, Weekday::Monday},
      {1, Weekday::Sunday},
  }};
  std::vector<Weekday> days;
  std::int32_t rest = mask;
  for (const auto& [value, day] : kDays) {
    if (rest >= value) {
      days.push_back(day);
      rest -= value;
    }
  }
  return days;
}

std::string DayCodes(const std::vector<Weekday>& days) {
  std::string text;
  for (const Weekday day : days) {
    if (!text.empty()) {
      text += ',';
    }
    text += Code(day);
  }
  return text;
}

RecurrenceRule RuleOfPattern(const OutlookPatternValues& pattern) {
  using Frequency = RecurrenceRule::Frequency;
  RecurrenceRule rule;
  rule.interval = pattern.interval;
  rule.untilDate = pattern.endDate;
  switch (pattern.recurrenceType) {
    case kRecursDaily:
      // Only the low seven bits, one per weekday, count here.
      if ((pattern.dayOfWeekMask & 0x7F) != 0) {
        // "Every weekday": the days of the mask in every week.
        rule.frequency = Frequency::Weekly;
        rule.interval = 1;
        rule.byDay = ByDay{0, DaysOfMask(pattern.dayOfWeekMask)};
      } else {
        rule.frequency = Frequency::Daily;
      }
      break;
    case kRecursWeekly:
      rule.frequency = Frequency::Weekly;
      rule.byDay = ByDay{0, DaysOfMask(pattern.dayOfWeekMask)};
      break;
    case kRecursMonthly:
      rule.frequency = Frequency::Monthly;
      rule.byMonthDay = MonthDays(pattern.dayOfMonth, 28, 31, rule);
      break;
    case kRecursMonthNth:
      rule.frequency = Frequency::Monthly;
      AppendNthDay(rule, pattern);
      break;
    case kRecursYearly:
    case kRecursYearNth: {
      rule.frequency = Frequency::Yearly;
      // Example: interval 12 becomes 1 and 24 becomes 2; an interval of 1 or 18 stays as it is.
      if (pattern.interval >= kMonthsPerYear && pattern.interval % kMonthsPerYear == 0) {
        // No series recurs every twelve years; an Outlook that counts months means years.
        rule.interval = pattern.interval / kMonthsPerYear;
      }
      if (pattern.recurrenceType == kRecursYearNth) {
        AppendNthDay(rule, pattern);
      } else if (pattern.monthOfYear >= 1 && pattern.monthOfYear <= 12) {
        const std::int32_t shortest = kShortestMonth[pattern.monthOfYear - 1];
        // The longest February has 29 days; the other months are always as long.
        const std::int32_t longest = pattern.monthOfYear == 2 ? 29 : shortest;
        rule.byMonthDay = MonthDays(pattern.dayOfMonth, shortest, longest, rule);
      } else {
        // A month outside 1 to 12 gives no lengths to compare, so the day is taken as it is;
        // byMonth below still carries that month.
        rule.byMonthDay = {pattern.dayOfMonth};
      }
      rule.byMonth = pattern.monthOfYear;
      break;
    }
    default:
      // An unknown type resets the whole rule, interval and end included, so RuleMember writes an
      // empty rrule object.
      rule = RecurrenceRule{};
      break;
  }
  return rule;
}

std::string RuleMember(const RecurrenceRule& rule) {
  using Frequency = RecurrenceRule::Frequency;
  if (!rule.frequency) {
    return "\"rrule\":{},";
  }
  std::string members;
  const auto add = [&](const std::string& member) {
    members += members.empty() ? "" : ",";
    members += member;
  };
  const std::string interval = "\"interval\":\"" + std::to_string(rule.interval) + "\"";
  static constexpr std::array<const char*, 4> kFrequencies = {"DAILY", "WEEKLY", "MONTHLY",
                                                              "YEARLY"};
  add(std::string("\"freq\":\"") + kFrequencies[static_cast<std::size_t>(*rule.frequency)] + "\"");
  // A weekly rule names its interval before its end, every other rule last.
  if (*rule.frequency == Frequency::Weekly) {
    add(interval);
  }
  if (rule.untilDate) {
    // The end date is made to include its whole last day.
    add("\"until\":\"" + *rule.untilDate + " 23:59:59\"");
  }
  if (rule.byDay) {
    add("\"byday\":\"" + ByDayText(*rule.byDay) + "\"");
  }
  // One day is written as a JSON number, several as one quoted comma-separated string: {30} gives
  // 30, {28, 29, 30} gives "28,29,30".
  if (rule.byMonthDay.size() == 1) {
    add("\"bymonthday\":" + std::to_string(rule.byMonthDay.front()));
  } else if (!rule.byMonthDay.empty()) {
    std::string days;
    for (const std::int32_t day : rule.byMonthDay) {
      days += (days.empty() ? "" : ",") + std::to_string(day);
    }
    add("\"bymonthday\":\"" + days + "\"");
  }
  if (rule.bySetPos) {
    add("\"bysetpos\":" + std::to_string(*rule.bySetPos));
  }
  if (rule.byMonth) {
    add("\"bymonth\":" + std::to_string(*rule.byMonth));
  }
  if (*rule.frequency != Frequency::Weekly) {
    add(interval);
  }
  // Example: a weekly rule every 2 weeks on Monday without an end gives
  // "rrule":{"freq":"WEEKLY","interval":"2","byday":"MO"},.
  return "\"rrule\":{" + members + "},";
}

std::string ExDateMember(const std::vector<std::string>& dates) {
  // No exception dates give no member at all, not an empty array.
  if (dates.empty()) {
    return std::string();
  }
  std::string member = "\"exdate\":[";
  for (std::size_t i = 0; i < dates.size(); ++i) {
    member += (i == 0 ? "\"" : ",\"") + dates[i] + "\"";
  }
  return member + "],";
}

std::string NoRuleMembers() {
  // For an item without a series: each rule member is present with an empty text.
  return "\"exdate\":\"\",\"rrule\":\"\",\"rrule_until\":\"\",";
}

std::string AlarmsMember(std::int32_t minutesBefore) {
  // The minutes are written as a JSON string, not a number.
  return "\"alarms\":[{\"minutes_before\":\"" + std::to_string(minutesBefore) + "\"}],";
}

}  // namespace ravlen
