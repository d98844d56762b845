/*
 * Decodes the binary recurrence blobs of tasks and appointments, and turns a pattern into the
 * values of Outlook's recurrence object. A Reader walks the bytes front to back, so every field
 * must be read in blob order even when its value is ignored. Reading past the end, or leaving
 * bytes unread, throws RecurrenceBlobError. ParseRecurrencePattern reads a pattern alone.
 * ParseAppointmentRecurrence reads a pattern followed by the appointment part and its exceptions.
 * ToOutlookRecurrence then derives type, interval and dates from a parsed pattern.
 */
#include "sources/data_files/recurrence_blob.h"

namespace ravlen::data_files {

namespace {

// Blob dates count minutes from 1601 and OleDate counts from 1899. The gap is 109205 days of 1440
// minutes each, that is 157255200 minutes, which is subtracted before scaling to milliseconds.
constexpr std::int64_t kMinutesFrom1601To1899 = 109205LL * 24 * 60;

// ReadPattern throws on any frequency other than these four.
constexpr std::uint16_t kFrequencyDaily = 0x200A;
constexpr std::uint16_t kFrequencyWeekly = 0x200B;
constexpr std::uint16_t kFrequencyMonthly = 0x200C;
constexpr std::uint16_t kFrequencyYearly = 0x200D;

// The pattern type decides how many PatternTypeSpecific words ReadPattern reads: none, one or two.
constexpr std::uint16_t kPatternDay = 0x0;
constexpr std::uint16_t kPatternWeek = 0x1;
constexpr std::uint16_t kPatternMonth = 0x2;
constexpr std::uint16_t kPatternMonthNth = 0x3;
constexpr std::uint16_t kPatternMonthEnd = 0x4;
constexpr std::uint16_t kPatternHjMonth = 0xA;
constexpr std::uint16_t kPatternHjMonthNth = 0xB;
constexpr std::uint16_t kPatternHjMonthEnd = 0xC;

// ToOutlookRecurrence treats either end type as having no end date.
constexpr std::uint32_t kEndNever = 0x2023;
constexpr std::uint32_t kEndNeverOld = 0xFFFFFFFF;

// From this WriterVersion2 on, each ExtendedException starts with a ChangeHighlight block.
constexpr std::uint32_t kWriterVersionWithHighlight = 0x3009;

// OverrideFlags bits. Each set bit means its field is present in the ExceptionInfo, and the fields
// appear in this bit order.
enum : std::uint16_t {
  kOverrideSubject = 0x0001,
  kOverrideMeetingType = 0x0002,
  kOverrideReminderDelta = 0x0004,
  kOverrideReminder = 0x0008,
  kOverrideLocation = 0x0010,
  kOverrideBusyStatus = 0x0020,
  kOverrideAttachment = 0x0040,
  kOverrideSubType = 0x0080,
  kOverrideAppointmentColor = 0x0100,
};

// Reads little-endian fields and says where a blob ends early.
class Reader {
 public:
  // The Reader holds a view, not a copy, so the bytes must outlive both the Reader and every
  // string_view that Bytes returns.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::uint16_t U16(const char* field) { return static_cast<std::uint16_t>(Number(2, field)); }
  std::uint32_t U32(const char* field) { return static_cast<std::uint32_t>(Number(4, field)); }
  std::string_view Bytes(std::size_t size, const char* field) {
    Need(size, field);
    const std::string_view part = bytes_.substr(offset_, size);
    offset_ += size;
    return part;
  }
  // The whole list's length is checked before reserving, so a huge count from a damaged blob
  // throws instead of allocating. The cast to size_t keeps count times 4 from wrapping in 32 bits.
  std::vector<std::uint32_t> U32List(std::uint32_t count, const char* field) {
    Need(static_cast<std::size_t>(count) * 4, field);
    std::vector<std::uint32_t> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      values.push_back(U32(field));
    }
    return values;
  }
  void ExpectEnd() const {
    if (offset_ != bytes_.size()) {
      throw RecurrenceBlobError(std::to_string(bytes_.size() - offset_) +
                                " bytes follow the end of the recurrence pattern");
    }
  }

 private:
  // Compares against the bytes left rather than computing offset plus size, which cannot overflow
  // because offset never passes the size.
  void Need(std::size_t size, const char* field) const {
    if (size > bytes_.size() - offset_) {
      throw RecurrenceBlobError(std::string("the recurrence pattern ends at byte ") +
                                std::to_string(bytes_.size()) + " inside " + field);
    }
  }
  // Little-endian: byte i is shifted left by 8 times i, so the bytes 0x34 0x12 give 0x1234.
  std::uint64_t Number(std::size_t width, const char* field) {
    Need(width, field);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes_[offset_ + i]))
               << (8 * i);
    }
    offset_ += width;
    return value;
  }

  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// Each byte is taken as the code point of the same value. Bytes below 0x80 are copied; others
// become two bytes, so 0xE9 gives 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// Reads little-endian 16-bit units; a trailing odd byte is ignored.
std::string Utf16ToUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t c = static_cast<std::uint8_t>(bytes[i]) |
                      (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8);
    // A high surrogate joins the next unit only if that unit is a low surrogate. For example, D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i then skips the second unit.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const std::uint32_t low =
          static_cast<std::uint8_t>(bytes[i + 2]) |
          (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 3])) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Only ReaderVersion 0x3004 is accepted. WriterVersion and, below, SlidingFlag are read only to
// move past them.
RecurrencePatternBlob ReadPattern(Reader& in) {
  RecurrencePatternBlob p;
  const std::uint16_t readerVersion = in.U16("ReaderVersion");
  in.U16("WriterVersion");
  if (readerVersion != 0x3004) {
    throw RecurrenceBlobError("the recurrence pattern has the unknown version " +
                              std::to_string(readerVersion));
  }
  p.recurFrequency = in.U16("RecurFrequency");
  p.patternType = in.U16("PatternType");
  p.calendarType = in.U16("CalendarType");
  p.firstDateTime = in.U32("FirstDateTime");
  p.period = in.U32("Period");
  in.U32("SlidingFlag");
  // The pattern type is checked before the frequency, so a blob where both are unknown reports the
  // pattern type.
  switch (p.patternType) {
    case kPatternDay:
      break;
    case kPatternWeek:
      p.dayOfWeekMask = in.U32("PatternTypeSpecific");
      break;
    case kPatternMonth:
    case kPatternMonthEnd:
    case kPatternHjMonth:
    case kPatternHjMonthEnd:
      p.dayOfMonth = in.U32("PatternTypeSpecific");
      break;
    // Nth patterns store the weekday mask first and the week number second.
    case kPatternMonthNth:
    case kPatternHjMonthNth:
      p.dayOfWeekMask = in.U32("PatternTypeSpecific");
      p.nthWeek = in.U32("PatternTypeSpecific");
      break;
    default:
      throw RecurrenceBlobError("the recurrence pattern has the unknown pattern type " +
                                std::to_string(p.patternType));
  }
  switch (p.recurFrequency) {
    case kFrequencyDaily:
    case kFrequencyWeekly:
    case kFrequencyMonthly:
    case kFrequencyYearly:
      break;
    default:
      throw RecurrenceBlobError("the recurrence pattern has the unknown frequency " +
                                std::to_string(p.recurFrequency));
  }
  p.endType = in.U32("EndType");
  p.occurrenceCount = in.U32("OccurrenceCount");
  p.firstDayOfWeek = in.U32("FirstDOW");
  // Each count is read just before its list, because the argument is evaluated before U32List
  // runs.
  p.deletedInstanceDates = in.U32List(in.U32("DeletedInstanceCount"), "DeletedInstanceDates");
  p.modifiedInstanceDates = in.U32List(in.U32("ModifiedInstanceCount"), "ModifiedInstanceDates");
  p.startDate = in.U32("StartDate");
  p.endDate = in.U32("EndDate");
  return p;
}

// The fields after OverrideFlags are present only for set bits, and they are read in the flags'
// bit order. The text lambda skips one 16-bit value and uses the next as the byte count of
// single-byte text.
ExceptionInfoBlob ReadExceptionInfo(Reader& in) {
  ExceptionInfoBlob e;
  e.startDateTime = in.U32("ExceptionInfo.StartDateTime");
  e.endDateTime = in.U32("ExceptionInfo.EndDateTime");
  e.originalStartDate = in.U32("ExceptionInfo.OriginalStartDate");
  e.overrideFlags = in.U16("ExceptionInfo.OverrideFlags");
  const auto text = [&](const char* field) {
    in.U16(field);
    const std::uint16_t length = in.U16(field);
    return Latin1ToUtf8(in.Bytes(length, field));
  };
  if (e.overrideFlags & kOverrideSubject) {
    e.subject = text("ExceptionInfo.Subject");
  }
  if (e.overrideFlags & kOverrideMeetingType) {
    e.meetingType = in.U32("ExceptionInfo.MeetingType");
  }
  if (e.overrideFlags & kOverrideReminderDelta) {
    e.reminderDelta = in.U32("ExceptionInfo.ReminderDelta");
  }
  if (e.overrideFlags & kOverrideReminder) {
    e.reminderSet = in.U32("ExceptionInfo.ReminderSet");
  }
  if (e.overrideFlags & kOverrideLocation) {
    e.location = text("ExceptionInfo.Location");
  }
  if (e.overrideFlags & kOverrideBusyStatus) {
    e.busyStatus = in.U32("ExceptionInfo.BusyStatus");
  }
  if (e.overrideFlags & kOverrideAttachment) {
    e.attachment = in.U32("ExceptionInfo.Attachment");
  }
  if (e.overrideFlags & kOverrideSubType) {
    e.subType = in.U32("ExceptionInfo.SubType");
  }
  if (e.overrideFlags & kOverrideAppointmentColor) {
    e.appointmentColor = in.U32("ExceptionInfo.AppointmentColor");
  }
  return e;
}

// The wide-character subject and location replace the ANSI ones of the ExceptionInfo.
void ReadExtendedException(Reader& in, std::uint32_t writerVersion2, ExceptionInfoBlob& e) {
  // Must be called once per exception, in the same order as ReadExceptionInfo, because the subject
  // and location parts here are present only when that exception's own flags set them.
  if (writerVersion2 >= kWriterVersionWithHighlight) {
    const std::uint32_t size = in.U32("ExtendedException.ChangeHighlightSize");
    in.Bytes(size, "ExtendedException.ChangeHighlight");
  }
  in.Bytes(in.U32("ExtendedException.ReservedBlockEE1Size"), "ExtendedException.ReservedBlockEE1");
  // The three dates here are skipped in favour of the ones from ExceptionInfo. The wide lengths
  // count 16-bit units, hence the factor of 2.
  if (e.overrideFlags & (kOverrideSubject | kOverrideLocation)) {
    in.U32("ExtendedException.StartDateTime");
    in.U32("ExtendedException.EndDateTime");
    in.U32("ExtendedException.OriginalStartDate");
    if (e.overrideFlags & kOverrideSubject) {
      const std::uint16_t length = in.U16("ExtendedException.WideCharSubjectLength");
      e.subject =
          Utf16ToUtf8(in.Bytes(std::size_t{length} * 2, "ExtendedException.WideCharSubject"));
    }
    if (e.overrideFlags & kOverrideLocation) {
      const std::uint16_t length = in.U16("ExtendedException.WideCharLocationLength");
      e.location =
          Utf16ToUtf8(in.Bytes(std::size_t{length} * 2, "ExtendedException.WideCharLocation"));
    }
    in.Bytes(in.U32("ExtendedException.ReservedBlockEE2Size"),
             "ExtendedException.ReservedBlockEE2");
  }
}

std::int32_t MonthOf(std::uint32_t minutes) {
  return DateFromBlobMinutes(minutes).Parts().month;
}

}  // namespace

// For example, 157255200 minutes, the constant itself, gives an OleDate of 0 milliseconds; 1440
// minutes more gives a date one day later.
OleDate DateFromBlobMinutes(std::uint32_t minutes) {
  return OleDate::FromMilliseconds((static_cast<std::int64_t>(minutes) - kMinutesFrom1601To1899) *
                                   60000);
}

RecurrencePatternBlob ParseRecurrencePattern(std::string_view bytes) {
  Reader in(bytes);
  RecurrencePatternBlob pattern = ReadPattern(in);
  in.ExpectEnd();
  return pattern;
}

// After the pattern come the appointment part, then all ExceptionInfo records, then all
// ExtendedException records for those same exceptions, so ExceptionCount sizes both loops.
AppointmentRecurrenceBlob ParseAppointmentRecurrence(std::string_view bytes) {
  Reader in(bytes);
  AppointmentRecurrenceBlob blob;
  blob.pattern = ReadPattern(in);
  in.U32("ReaderVersion2");
  blob.writerVersion2 = in.U32("WriterVersion2");
  blob.startTimeOffset = in.U32("StartTimeOffset");
  blob.endTimeOffset = in.U32("EndTimeOffset");
  const std::uint16_t count = in.U16("ExceptionCount");
  for (std::uint16_t i = 0; i < count; ++i) {
    blob.exceptions.push_back(ReadExceptionInfo(in));
  }
  in.Bytes(in.U32("ReservedBlock1Size"), "ReservedBlock1");
  for (ExceptionInfoBlob& e : blob.exceptions) {
    ReadExtendedException(in, blob.writerVersion2, e);
  }
  in.Bytes(in.U32("ReservedBlock2Size"), "ReservedBlock2");
  in.ExpectEnd();
  return blob;
}

// The start and end dates convert unchanged, and the week mask keeps only its low seven bits.
OutlookRecurrence ToOutlookRecurrence(const RecurrencePatternBlob& p) {
  OutlookRecurrence r;
  r.patternStartDate = DateFromBlobMinutes(p.startDate);
  r.patternEndDate = DateFromBlobMinutes(p.endDate);
  r.noEndDate = p.endType == kEndNever || p.endType == kEndNeverOld;
  r.occurrences = static_cast<std::int32_t>(p.occurrenceCount);
  r.dayOfWeekMask = static_cast<std::int32_t>(p.dayOfWeekMask & 0x7F);
  r.dayOfMonth = static_cast<std::int32_t>(p.dayOfMonth);
  r.instance = static_cast<std::int32_t>(p.nthWeek);
  const auto period = static_cast<std::int32_t>(p.period);
  const bool nth = p.patternType == kPatternMonthNth || p.patternType == kPatternHjMonthNth;
  // Daily periods count minutes and yearly periods count months. So a period of 2880 gives an
  // interval of 2 days, and 24 gives 2 years; smaller periods fall back to 1.
  switch (p.recurFrequency) {
    case kFrequencyDaily:
      if (p.patternType == kPatternWeek) {
        // "Every weekday" is stored as a daily pattern over a week mask.
        r.recurrenceType = 1;
        r.interval = period > 0 ? period : 1;
      } else {
        r.recurrenceType = 0;
        r.interval = period >= 1440 ? period / 1440 : 1;
      }
      break;
    case kFrequencyWeekly:
      r.recurrenceType = 1;
      r.interval = period;
      break;
    case kFrequencyMonthly:
      // Nth-weekday patterns take 3 instead of 2 here, and 6 instead of 5 in the yearly case.
      r.recurrenceType = nth ? 3 : 2;
      r.interval = period;
      break;
    default:  // yearly: the period counts months, Outlook's Interval years
      r.recurrenceType = nth ? 6 : 5;
      r.interval = period >= 12 ? period / 12 : 1;
      r.monthOfYear = MonthOf(p.startDate);
      break;
  }
  // Month-end patterns report day 31 whatever was stored, overriding the dayOfMonth set above.
  if (p.patternType == kPatternMonthEnd || p.patternType == kPatternHjMonthEnd) {
    r.dayOfMonth = 31;
  }
  return r;
}

}  // namespace ravlen::data_files
