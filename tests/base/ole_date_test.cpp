/*
 * Tests OleDate, a moment measured in milliseconds from 1899-12-30 00:00, which converts to and
 * from calendar parts and the OLE double, a day count whose fraction is the time of day. A table
 * of cases checks that all these conversions agree. Further tests cover leap years, the refusal of
 * out-of-range fields and of non-dates with EConvertError, the rounding of doubles to the nearest
 * millisecond, and ordering by time.
 */
#include "base/ole_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/errors.h"

namespace ravlen {
namespace {

// Milliseconds in one day: 24 * 60 * 60 * 1000.
constexpr std::int64_t kDay = 86'400'000;

// One moment given three ways: as calendar parts, as milliseconds from 1899-12-30, and as the OLE
// double.
struct DateCase {
  DateTimeParts parts;
  std::int64_t ms;
  double ole;
};

// True only when all seven fields match.
bool SameParts(const DateTimeParts& a, const DateTimeParts& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
}

// Renders the parts as yyyy-mm-dd hh:mm:ss.zzz for failure messages; snprintf cuts off anything
// longer than the buffer.
std::string Show(const DateTimeParts& p) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day,
                p.hour, p.minute, p.second, p.millisecond);
  return buffer;
}

// Every case runs all six ways: parts to ms and OLE double, and back.
TEST(OleDateTest, PartsMillisecondsAndOleDoubleAgree) {
  // Worked example: 1899-12-28 18:00 is -2 days plus three quarters of a day in milliseconds, yet
  // its double is -2.75, because the fraction is added away from zero.
  const std::vector<DateCase> cases = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0, 0.0},
      {{1899, 12, 30, 6, 0, 0, 0}, kDay / 4, 0.25},
      {{1899, 12, 31, 0, 0, 0, 0}, kDay, 1.0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2 * kDay, 2.0},
      // Before 1899-12-30 the day counts down while the time of day still counts up.
      {{1899, 12, 29, 0, 0, 0, 0}, -kDay, -1.0},
      {{1899, 12, 29, 6, 0, 0, 0}, -kDay + kDay / 4, -1.25},
      {{1899, 12, 28, 18, 0, 0, 0}, -2 * kDay + 3 * kDay / 4, -2.75},
      {{100, 1, 1, 0, 0, 0, 0}, -657434 * kDay, -657434.0},
      {{1970, 12, 24, 0, 0, 0, 0}, 25926 * kDay, 25926.0},
      {{2000, 2, 29, 12, 0, 0, 0}, 36585 * kDay + kDay / 2, 36585.5},
      {{2013, 3, 1, 19, 5, 9, 0},
       41334 * kDay + (19 * 3600 + 5 * 60 + 9) * 1000,
       41334.0 + (19 * 3600 + 5 * 60 + 9) / 86400.0},
      {{4501, 1, 1, 0, 0, 0, 0}, 949998 * kDay, 949998.0},
      {{9999, 12, 31, 23, 59, 59, 999},
       2958465 * kDay + kDay - 1,
       2958465.0 + (kDay - 1) / 86400000.0},
      {{2013, 4, 1, 10, 0, 0, 1},
       41365 * kDay + 10 * 3600000 + 1,
       41365.0 + (10 * 3600000 + 1) / 86400000.0},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(Show(c.parts));
    const OleDate fromParts = OleDate::FromParts(c.parts);
    EXPECT_EQ(fromParts.Milliseconds(), c.ms);
    // Parts rebuilt from the milliseconds must give back the same fields, and a failure prints
    // what came out.
    EXPECT_TRUE(SameParts(OleDate::FromMilliseconds(c.ms).Parts(), c.parts))
        << Show(OleDate::FromMilliseconds(c.ms).Parts());
    EXPECT_DOUBLE_EQ(fromParts.ToOleDouble(), c.ole);
    // The double must convert back to exactly the same millisecond, even for 9999-12-31
    // 23:59:59.999, the last one the table reaches.
    EXPECT_EQ(OleDate::FromOleDouble(c.ole).Milliseconds(), c.ms);
  }
}

// A leap day is exactly one day before 1 March. 1900 and 2100 are divisible by 100 but not by 400,
// so 29 February is refused there, while 28 February still lies one day before 1 March.
TEST(OleDateTest, LeapYears) {
  for (int year : {1904, 2000, 2012, 2400}) {
    const OleDate leapDay = OleDate::FromParts({year, 2, 29});
    EXPECT_EQ(OleDate::FromParts({year, 3, 1}).Milliseconds() - leapDay.Milliseconds(), kDay)
        << year;
  }
  for (int year : {1900, 2013, 2100}) {
    EXPECT_THROW(OleDate::FromParts({year, 2, 29}), EConvertError) << year;
    EXPECT_EQ(OleDate::FromParts({year, 3, 1}).Milliseconds() -
                  OleDate::FromParts({year, 2, 28}).Milliseconds(),
              kDay)
        << year;
  }
}

// Each case has one field just outside its range: month 0 or 13, day 0, 32 or 31 April, year 0 or
// 10000, hour -1 or 24, minute or second 60, and millisecond -1 or 1000.
TEST(OleDateTest, FromPartsRefusesFieldsOutOfRange) {
  const std::vector<DateTimeParts> cases = {
      {2013, 0, 1},
      {2013, 13, 1},
      {2013, 4, 31},
      {2013, 1, 0},
      {2013, 1, 32},
      {0, 1, 1},
      {10000, 1, 1},
      {2013, 1, 1, 24},
      {2013, 1, 1, -1},
      {2013, 1, 1, 0, 60},
      {2013, 1, 1, 0, 0, 60},
      {2013, 1, 1, 0, 0, 0, 1000},
      {2013, 1, 1, 0, 0, 0, -1},
  };
  for (const DateTimeParts& p : cases) {
    EXPECT_THROW(OleDate::FromParts(p), EConvertError) << Show(p);
  }
}

struct RoundingCase {
  double ole;
  DateTimeParts parts;
};

TEST(OleDateTest, FromOleDoubleRoundsToTheNearestMillisecond) {
  // One millisecond as a fraction of a day. A fraction of 0.4 ms rounds to the nearest millisecond
  // and 0.6 ms to the next one, so 0.5 - 0.6 ms gives 11:59:59.999.
  const double ms = 1.0 / 86400000.0;
  const std::vector<RoundingCase> cases = {
      {0.5 + 0.4 * ms, {1899, 12, 30, 12, 0, 0, 0}},
      {0.5 + 0.6 * ms, {1899, 12, 30, 12, 0, 0, 1}},
      {0.5 - 0.4 * ms, {1899, 12, 30, 12, 0, 0, 0}},
      {0.5 - 0.6 * ms, {1899, 12, 30, 11, 59, 59, 999}},
      // Rounding up to midnight moves on to the next day.
      {1.0 - 0.2 * ms, {1899, 12, 31, 0, 0, 0, 0}},
      {-1.0 - (1.0 - 0.2 * ms), {1899, 12, 30, 0, 0, 0, 0}},
      // Between -1 and 0 the value is a time on 1899-12-30, as its positive counterpart.
      {-0.25, {1899, 12, 30, 6, 0, 0, 0}},
      {41334.0 + 0.75 + 0.3 * ms, {2013, 3, 1, 18, 0, 0, 0}},
  };
  for (const RoundingCase& c : cases) {
    const DateTimeParts got = OleDate::FromOleDouble(c.ole).Parts();
    EXPECT_TRUE(SameParts(got, c.parts)) << c.ole << " gave " << Show(got);
  }
}

// 2958466.0 is one day past 9999-12-31 (2958465) and -657435.0 is one day before 0100-01-01
// (-657434), so, like NaN and the infinities, they name no date.
TEST(OleDateTest, FromOleDoubleRefusesWhatIsNoDate) {
  for (double value :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 2958466.0, -657435.0, 1e300}) {
    EXPECT_THROW(OleDate::FromOleDouble(value), EConvertError) << value;
  }
}

// Comparison goes by moment: the last millisecond of 1899-12-29, whose double is close to -2,
// comes before midnight of 1899-12-30.
TEST(OleDateTest, OrderFollowsTime) {
  const OleDate before = OleDate::FromParts({1899, 12, 29, 23, 59, 59, 999});
  const OleDate after = OleDate::FromParts({1899, 12, 30});
  EXPECT_LT(before, after);
  EXPECT_LT(OleDate::FromParts({2099, 12, 31, 12}),
            OleDate::FromParts({2099, 12, 31, 23, 59, 59, 999}));
  EXPECT_GT(OleDate::FromParts({4501, 1, 1}), OleDate::FromParts({2099, 12, 31, 23, 59, 59, 999}));
}

}  // namespace
}  // namespace ravlen
