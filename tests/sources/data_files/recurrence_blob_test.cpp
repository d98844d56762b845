/*
 * Checks the parsing of Outlook recurrence blobs by building them byte by byte in little-endian
 * order. Blob appends 16- and 32-bit fields, Pattern lays out a whole recurrence pattern from a
 * PatternSpec, and Minutes gives the blob's minute timestamps. Each test passes its bytes to
 * ParseRecurrencePattern or ParseAppointmentRecurrence. It then compares the result, through
 * ToOutlookRecurrence where the Outlook view is wanted, or checks that a damaged blob throws
 * RecurrenceBlobError naming the broken field.
 */
#include "sources/data_files/recurrence_blob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ravlen::data_files {
namespace {

// Blob dates: minutes since 1601-01-01.
std::uint32_t Minutes(int year, int month, int day, int hour = 0, int minute = 0) {
  const OleDate d = OleDate::FromParts({year, month, day, hour, minute, 0, 0});
  // Dividing milliseconds by 60000 gives whole minutes, and adding 109205 days of 1440 minutes
  // each moves that count onto the blob's base; the cast keeps the low 32 bits.
  return static_cast<std::uint32_t>(d.Milliseconds() / 60000 + 109205LL * 1440);
}

// Writes the structures field by field, as Outlook lays them out.
struct Blob {
  std::string bytes;
  // Appends the low 16 bits of v, low byte first; higher bits are dropped, and returning the same
  // Blob lets fields chain.
  Blob& U16(std::uint32_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
    return *this;
  }
  // A 32-bit field is two 16-bit halves with the low half first, which gives little-endian byte
  // order.
  Blob& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
};

// Fields in the order Pattern writes them; specific holds the pattern-type words written between
// the period and the end type, and is empty for a daily pattern.
struct PatternSpec {
  std::uint16_t frequency;
  std::uint16_t patternType;
  std::uint32_t period;
  std::vector<std::uint32_t> specific;
  std::uint32_t endType;
  std::uint32_t occurrences;
  std::vector<std::uint32_t> deleted;
  std::vector<std::uint32_t> modified;
  std::uint32_t start;
  std::uint32_t end;
};

Blob Pattern(const PatternSpec& p) {
  Blob b;
  // For a pattern with no specific words the offsets are: the two leading 16-bit fields at 0 and
  // 2, frequency at 4, pattern type at 6, zero fields at 8 and 10, the period at 14 and another
  // zero at 18.
  b.U16(0x3004).U16(0x3004).U16(p.frequency).U16(p.patternType).U16(0).U32(0).U32(p.period).U32(0);
  for (const std::uint32_t v : p.specific) {
    b.U32(v);
  }
  // End type, occurrence count and a constant 1 follow, then the deleted-date count, which sits at
  // byte 34 when specific is empty; the damaged-blob test cuts and overwrites exactly there.
  b.U32(p.endType).U32(p.occurrences).U32(1).U32(static_cast<std::uint32_t>(p.deleted.size()));
  for (const std::uint32_t v : p.deleted) {
    b.U32(v);
  }
  // The modified-date count and its list come straight after the deleted dates, with no padding.
  b.U32(static_cast<std::uint32_t>(p.modified.size()));
  for (const std::uint32_t v : p.modified) {
    b.U32(v);
  }
  // Start and end dates close the pattern; any bytes after them are reported as left over.
  b.U32(p.start).U32(p.end);
  return b;
}

constexpr std::uint32_t kNever = 0x2023;
constexpr std::uint32_t kByDate = 0x2021;
constexpr std::uint32_t kByCount = 0x2022;

TEST(RecurrenceBlob, PatternsAsOutlookReportsThem) {
  const std::uint32_t start = Minutes(2024, 1, 8);
  const std::uint32_t end = Minutes(2024, 3, 29);
  struct Case {
    const char* name;
    PatternSpec spec;
    OutlookRecurrence expected;
  };
  // The expected values show the mappings. Pattern type 4 becomes recurrence type 2 with day 31,
  // and yearly pattern types 2 and 3 become 5 and 6. The month of year comes from the start date:
  // 24 December gives 12, 12 March gives 3.
  const Case cases[] = {
      {"daily every 2 days, no end",
       {0x200A, 0, 2 * 1440, {}, kNever, 10, {}, {}, start, Minutes(4500, 8, 31)},
       {0, 2, 0, 0, 0, 0, {}, {}, true, 10}},
      {"every weekday",
       {0x200A, 1, 1, {0x3E}, kByDate, 0, {}, {}, start, end},
       {1, 1, 0x3E, 0, 0, 0, {}, {}, false, 0}},
      {"weekly Monday, Wednesday, Friday every 3 weeks, 12 times",
       {0x200B, 1, 3, {0x2A}, kByCount, 12, {}, {}, start, end},
       {1, 3, 0x2A, 0, 0, 0, {}, {}, false, 12}},
      {"monthly on day 15 every 2 months",
       {0x200C, 2, 2, {15}, kByDate, 0, {}, {}, start, end},
       {2, 2, 0, 15, 0, 0, {}, {}, false, 0}},
      {"monthly on the last Friday",
       {0x200C, 3, 1, {0x20, 5}, kNever, 0, {}, {}, start, end},
       {3, 1, 0x20, 0, 0, 5, {}, {}, true, 0}},
      {"monthly on the last day",
       {0x200C, 4, 1, {31}, kNever, 0, {}, {}, start, end},
       {2, 1, 0, 31, 0, 0, {}, {}, true, 0}},
      {"yearly on 24 December",
       {0x200D, 2, 12, {24}, kNever, 0, {}, {}, Minutes(2023, 12, 24), end},
       {5, 1, 0, 24, 12, 0, {}, {}, true, 0}},
      {"every 2 years on the second Tuesday of March",
       {0x200D, 3, 24, {0x04, 2}, kByDate, 0, {}, {}, Minutes(2024, 3, 12), end},
       {6, 2, 0x04, 0, 3, 2, {}, {}, false, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case goes through both steps, so the result covers the mapping too: a daily period of
    // 2*1440 minutes comes out as interval 2, and yearly periods of 12 and 24 months come out as 1
    // and 2.
    const OutlookRecurrence r = ToOutlookRecurrence(ParseRecurrencePattern(Pattern(c.spec).bytes));
    EXPECT_EQ(r.recurrenceType, c.expected.recurrenceType);
    EXPECT_EQ(r.interval, c.expected.interval);
    EXPECT_EQ(r.dayOfWeekMask, c.expected.dayOfWeekMask);
    EXPECT_EQ(r.dayOfMonth, c.expected.dayOfMonth);
    EXPECT_EQ(r.monthOfYear, c.expected.monthOfYear);
    EXPECT_EQ(r.instance, c.expected.instance);
    EXPECT_EQ(r.noEndDate, c.expected.noEndDate);
    EXPECT_EQ(r.occurrences, c.expected.occurrences);
    // The start and end minutes must pass through unchanged, since both sides are converted by the
    // same DateFromBlobMinutes.
    EXPECT_EQ(r.patternStartDate, DateFromBlobMinutes(c.spec.start));
    EXPECT_EQ(r.patternEndDate, DateFromBlobMinutes(c.spec.end));
  }
}

// An appointment's blob: the pattern, then the appointment part with its changed occurrences.
TEST(RecurrenceBlob, AppointmentWithDeletedAndChangedOccurrences) {
  // day2 is in both the deleted and the modified list, as the changed occurrence is; day1 is only
  // deleted.
  const std::uint32_t day1 = Minutes(2016, 8, 9);
  const std::uint32_t day2 = Minutes(2016, 8, 23);
  Blob b = Pattern({0x200B,
                    1,
                    1,
                    {0x04},
                    kNever,
                    10,
                    {day1, day2},
                    {day2},
                    Minutes(2016, 8, 2),
                    Minutes(4500, 8, 31)});
  // Two 32-bit fields ahead of the offsets, then start and end offsets of 08:00 and 08:30 in
  // minutes, then a 16-bit count of one exception.
  b.U32(0x3006).U32(0x3009).U32(8 * 60).U32(8 * 60 + 30).U16(1);
  // The changed one: moved to 09:00, with its own subject and location and no reminder.
  b.U32(day2 + 9 * 60).U32(day2 + 9 * 60 + 30).U32(day2 + 8 * 60).U16(0x0001 | 0x0010 | 0x0008);
  // An ANSI string is its length plus one, its length, then its bytes; the ANSI subject reads Mov,
  // so an expected Moved can only come from the wide copy.
  b.U16(4).U16(3).bytes += "Mov";
  // The 32-bit zero after the subject is the reminder field announced by the flags; reminderSet is
  // expected to read 0 from it.
  b.U32(0);
  b.U16(6).U16(5).bytes += "Raum1";
  b.U32(0);  // ReservedBlock1
  // ExtendedException: change highlight, reserved block, then the wide subject and location.
  b.U32(4).U32(0).U32(0);
  // The extended part repeats the start, end and original start of the changed occurrence.
  b.U32(day2 + 9 * 60).U32(day2 + 9 * 60 + 30).U32(day2 + 8 * 60);
  // A wide string is a 16-bit character count then UTF-16LE bytes: 5 characters take 10 bytes.
  b.U16(5).bytes += std::string("M\0o\0v\0e\0d\0", 10);
  // \xE4 with a zero high byte is ä in UTF-16LE; the parser must turn it into the two UTF-8 bytes
  // C3 A4.
  b.U16(6).bytes += std::string(
      "R\0\xE4\0u\0m\0 \0"
      "1\0",
      12);
  b.U32(0);  // ReservedBlockEE2
  b.U32(0);  // ReservedBlock2

  const AppointmentRecurrenceBlob blob = ParseAppointmentRecurrence(b.bytes);
  EXPECT_EQ(blob.pattern.deletedInstanceDates, (std::vector<std::uint32_t>{day1, day2}));
  EXPECT_EQ(blob.startTimeOffset, 8u * 60);
  ASSERT_EQ(blob.exceptions.size(), 1u);
  const ExceptionInfoBlob& e = blob.exceptions[0];
  EXPECT_EQ(DateFromBlobMinutes(e.originalStartDate),
            OleDate::FromParts({2016, 8, 23, 8, 0, 0, 0}));
  EXPECT_EQ(DateFromBlobMinutes(e.startDateTime), OleDate::FromParts({2016, 8, 23, 9, 0, 0, 0}));
  EXPECT_EQ(e.subject, "Moved");           // the wide text wins over the ANSI one
  EXPECT_EQ(e.location, "R\xC3\xA4um 1");  // and keeps its umlaut
  EXPECT_EQ(e.reminderSet, 0u);
  // The override flags set no busy-status bit, so the exception carries none.
  EXPECT_FALSE(e.busyStatus.has_value());
  // Weekly frequency 0x200B maps to recurrence type 1, as in the pattern cases.
  EXPECT_EQ(ToOutlookRecurrence(blob.pattern).recurrenceType, 1);
}

TEST(RecurrenceBlob, DamagedBlobsSayWhatIsWrong) {
  // A daily pattern with no specific words and empty date lists is 50 bytes: the deleted count at
  // 34, the modified count at 38, the start at 42 and the end at 46.
  const std::string good =
      Pattern({0x200A, 0, 1440, {}, kNever, 0, {}, {}, Minutes(2024, 1, 1), Minutes(2024, 2, 1)})
          .bytes;
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  std::string badType = good;
  // Byte 6 is the low byte of the pattern type, so this makes pattern type 7.
  badType[6] = 0x07;  // PatternType
  std::string badFrequency = good;
  // Byte 4 is the low byte of the frequency, turning 0x200A into 0x2001.
  badFrequency[4] = 0x01;
  // 36 bytes stop two bytes into the deleted count, and size minus 2 stops inside the 4-byte end
  // date. The last case puts a count of 0x0FFFFFFF at byte 34, far more dates than the blob holds.
  const Case cases[] = {
      {"empty", "", "ends at byte 0 inside ReaderVersion"},
      {"cut in the deleted list", good.substr(0, 36), "ends at byte 36"},
      {"cut before the end date", good.substr(0, good.size() - 2), "inside EndDate"},
      {"bytes left over", good + "xx", "2 bytes follow"},
      {"unknown pattern type", badType, "unknown pattern type 7"},
      {"unknown frequency", badFrequency, "unknown frequency"},
      {"a count larger than the blob",
       Pattern({0x200A, 0, 1440, {}, kNever, 0, {}, {}, 0, 0}).bytes.substr(0, 34) +
           std::string("\xFF\xFF\xFF\x0F", 4),
       "inside DeletedInstanceDates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseRecurrencePattern(c.bytes);
      // A parse that returns fails the case; any exception type other than RecurrenceBlobError
      // escapes and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const RecurrenceBlobError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace ravlen::data_files
