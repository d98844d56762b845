/*
 * Converts between OleDate's millisecond count, calendar fields and COM's DATE double. FromParts
 * checks each field and counts days from 1899-12-30 with std::chrono's civil calendar.
 * FromOleDouble splits the double into a day number and an unsigned fraction. ToOleDouble and
 * Parts divide with floor division, so times before the epoch still get a whole day and a
 * non-negative time of day.
 */
#include "base/ole_date.h"

#include <chrono>
#include <cmath>
#include <string>

#include "base/errors.h"

namespace ravlen {

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr std::int64_t kMsPerDay = 86'400'000;
// Day 0 of the DATE scale; every day number here counts from it.
constexpr sys_days kOleEpoch = sys_days(year(1899) / 12 / 30);

// COM's DATE range: 0100-01-01 to 9999-12-31, whole days plus a fraction.
constexpr double kMinOleDouble = -657434.0;
// Both bounds are exclusive in FromOleDouble. -657434.5 passes and reads as 0100-01-01 12:00,
// while -657435.0 and 2958466.0 are refused.
constexpr double kMaxOleDouble = 2958466.0;

// Rounds towards negative infinity: FloorDiv(-1, 86400000) gives -1, where a / b gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

}  // namespace

OleDate OleDate::FromParts(const DateTimeParts& p) {
  const year_month_day ymd{year(p.year), month(static_cast<unsigned>(p.month)),
                           day(static_cast<unsigned>(p.day))};
  // ymd.ok() catches days beyond the month's end, such as 2023-02-30, which the plain range checks
  // let through.
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 ||
      !ymd.ok()) {
    throw EConvertError("Invalid date: " + std::to_string(p.year) + "-" + std::to_string(p.month) +
                        "-" + std::to_string(p.day));
  }
  if (p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
      p.millisecond < 0 || p.millisecond > 999) {
    throw EConvertError("Invalid time: " + std::to_string(p.hour) + ":" + std::to_string(p.minute) +
                        ":" + std::to_string(p.second) + "." + std::to_string(p.millisecond));
  }
  const std::int64_t dayNumber = (sys_days(ymd) - kOleEpoch).count();
  const std::int64_t msOfDay =
      ((static_cast<std::int64_t>(p.hour) * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  return FromMilliseconds(dayNumber * kMsPerDay + msOfDay);
}

// A DATE's integer part (towards zero) counts days from 1899-12-30; its fraction, taken without
// its sign, is the time of that day. So -1.25 is 1899-12-29 06:00, and -0.25 equals 0.25.
OleDate OleDate::FromOleDouble(double oleDate) {
  if (!std::isfinite(oleDate) || oleDate <= kMinOleDouble - 1.0 || oleDate >= kMaxOleDouble) {
    throw EConvertError("The number " + std::to_string(oleDate) + " is not a valid date");
  }
  double whole = 0;
  const double fraction = std::fabs(std::modf(oleDate, &whole));
  std::int64_t dayNumber = static_cast<std::int64_t>(whole);
  // Rounds to the nearest millisecond, so a fraction such as 0.9999999999 gives 86400000, which
  // the check below turns into the next day.
  std::int64_t msOfDay = std::llround(fraction * static_cast<double>(kMsPerDay));
  if (msOfDay >= kMsPerDay) {
    // Rounded up to the next midnight.
    ++dayNumber;
    msOfDay = 0;
  }
  return FromMilliseconds(dayNumber * kMsPerDay + msOfDay);
}

double OleDate::ToOleDouble() const {
  const std::int64_t dayNumber = FloorDiv(ms_, kMsPerDay);
  const std::int64_t msOfDay = ms_ - dayNumber * kMsPerDay;
  const double fraction = static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
  // Negative days subtract the fraction to restore COM's sign rule. For example, ms -64800000
  // floors to day -1 with msOfDay 21600000 (0.25), giving -1.25, the value FromOleDouble started
  // from.
  return dayNumber >= 0 ? static_cast<double>(dayNumber) + fraction
                        : static_cast<double>(dayNumber) - fraction;
}

DateTimeParts OleDate::Parts() const {
  const std::int64_t dayNumber = FloorDiv(ms_, kMsPerDay);
  std::int64_t rest = ms_ - dayNumber * kMsPerDay;
  // Adding the day count to the epoch gives the civil date; day -1 is 1899-12-29.
  const year_month_day ymd{kOleEpoch + days(dayNumber)};
  DateTimeParts p;
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  // After floor division rest lies in [0, 86400000), so no field is negative and the hour stays
  // below 24.
  p.millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  p.second = static_cast<int>(rest % 60);
  rest /= 60;
  p.minute = static_cast<int>(rest % 60);
  p.hour = static_cast<int>(rest / 60);
  return p;
}

}  // namespace ravlen
