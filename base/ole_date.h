#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace ravlen {

// The fields of a wall-clock date and time.
struct DateTimeParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// An automation date: local wall-clock time without a time zone, held as whole milliseconds
// since 1899-12-30 00:00:00 so that every conversion is exact integer arithmetic. COM's DATE
// (a double counting days, with the fraction always positive) is converted at the boundary.
class OleDate {
 public:
  OleDate() = default;
  static OleDate FromMilliseconds(std::int64_t ms) {
    OleDate d;
    d.ms_ = ms;
    return d;
  }
  // Throws EConvertError for fields out of range.
  static OleDate FromParts(const DateTimeParts& parts);
  static OleDate FromOleDouble(double oleDate);

  std::int64_t Milliseconds() const { return ms_; }
  double ToOleDouble() const;
  DateTimeParts Parts() const;

  auto operator<=>(const OleDate&) const = default;

 private:
  std::int64_t ms_ = 0;
};

}  // namespace ravlen
