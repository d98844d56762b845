/*
 * Turns a "yyyy-mm-dd hh:nn:ss" text into seconds since 1970. The separator positions are checked
 * first, then each field is read as exact digits. The date is then tested as a real calendar day
 * and counted through chrono's day count.
 */
#include "zelmo/date_text.h"

#include <chrono>

namespace ravlen {
namespace {

// Exactly `count` decimal digits at `at`.
std::optional<int> Digits(std::string_view text, size_t at, size_t count) {
  // Fails before reading past the end, so a short text gives nullopt rather than an out-of-range
  // read.
  if (text.size() < at + count)
    return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> SecondsSince1970(std::string_view text) {
  // Positions of "yyyy-mm-dd hh:nn:ss".
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // date.ok() rejects days a month lacks, such as 2023-02-30, and a leap second of 60 is refused.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  // For example, 2000-01-01 00:00:10 is 10957 days, so 10957*86400+10 = 946684810.
  return std::int64_t(days) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace ravlen
