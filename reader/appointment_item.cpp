#include "reader/appointment_item.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "base/clock.h"
#include "base/errors.h"
#include "reader/item_entry.h"
#include "reader/outlook.h"
#include "reader/outlook_state.h"
#include "reader/value_text.h"

namespace ravlen {

namespace {

constexpr std::int64_t kMillisecondsPerDay = 24LL * 60 * 60 * 1000;

// Outlook's MeetingStatus values.
constexpr std::int32_t kNonMeeting = 0;
constexpr std::int32_t kMeeting = 1;
constexpr std::int32_t kMeetingReceived = 3;
constexpr std::int32_t kMeetingCanceled = 5;
constexpr std::int32_t kMeetingReceivedAndCanceled = 7;
constexpr std::int32_t kBusyTentative = 1;

// Outlook's RecurrenceType values.
constexpr std::int32_t kRecursDaily = 0;
constexpr std::int32_t kRecursWeekly = 1;
constexpr std::int32_t kRecursMonthly = 2;
constexpr std::int32_t kRecursMonthNth = 3;
constexpr std::int32_t kRecursYearly = 5;
constexpr std::int32_t kRecursYearNth = 6;

// A changed occurrence becomes an exception of the series saved just before it, so only the item
// read from the folder brings the records of its changed occurrences. An occurrence's own pattern
// is that of its series; should its siblings report EntryIDs of their own, expanding them again
// would never end.
constexpr int kMaxOccurrenceDepth = 1;

std::string Decimal(const Variant& value) {
  return std::to_string(value.ToInt32());
}

std::string DatePart(const Variant& date) {
  return DateText(date).substr(0, 10);
}

void RemoveTrailingComma(std::string& text) {
  if (!text.empty() && text.back() == ',') {
    text.pop_back();
  }
}

// A recurrence pattern with the two values that both the rule and the alarm need, each read
// from Outlook once and only when first needed.
class Pattern {
 public:
  explicit Pattern(AutomationObjectPtr pattern) : pattern_(std::move(pattern)) {}

  Variant Invoke(std::string_view name) const { return pattern_->Invoke(name); }
  bool NoEndDate() {
    if (!noEndDate_) {
      noEndDate_ = pattern_->Invoke("NoEndDate").ToBool();
    }
    return *noEndDate_;
  }
  const Variant& PatternEndDate() {
    if (!endDate_) {
      endDate_ = pattern_->Invoke("PatternEndDate");
    }
    return *endDate_;
  }

 private:
  AutomationObjectPtr pattern_;
  std::optional<bool> noEndDate_;
  std::optional<Variant> endDate_;
};

std::string RuleEnd(Pattern& pattern) {
  if (pattern.NoEndDate()) {
    return std::string();
  }
  return "\"until\":\"" + DatePart(pattern.PatternEndDate()) + " 23:59:59\",";
}

std::string NthDay(Pattern& pattern) {
  const Variant instance = pattern.Invoke("Instance");
  const std::string days = DayMaskText(pattern.Invoke("DayOfWeekMask").ToInt32());
  // Instance 5 is the last such day of the month.
  if (instance.ToInt32() > 4) {
    return "\"byday\":\"-1" + days + "\",";
  }
  return "\"byday\":\"" + Decimal(instance) + days + "\",";
}

std::string RuleMembers(Pattern& pattern) {
  const auto interval = [&] { return "\"interval\":\"" + Decimal(pattern.Invoke("Interval")); };
  const auto monthDay = [&] { return "\"bymonthday\":" + Decimal(pattern.Invoke("DayOfMonth")); };
  const auto month = [&] { return "\"bymonth\":" + Decimal(pattern.Invoke("MonthOfYear")); };
  switch (pattern.Invoke("RecurrenceType").ToInt32()) {
    case kRecursDaily: {
      std::string rule = "\"freq\":\"DAILY\",";
      rule += RuleEnd(pattern);
      return rule + interval() + "\"";
    }
    case kRecursWeekly: {
      std::string rule = "\"freq\":\"WEEKLY\",";
      rule += interval() + "\",";
      rule += RuleEnd(pattern);
      return rule + "\"byday\":\"" + DayMaskText(pattern.Invoke("DayOfWeekMask").ToInt32()) + "\"";
    }
    case kRecursMonthly: {
      std::string rule = "\"freq\":\"MONTHLY\",";
      rule += RuleEnd(pattern);
      rule += monthDay() + ",";
      return rule + interval() + "\"";
    }
    case kRecursMonthNth: {
      std::string rule = "\"freq\":\"MONTHLY\",";
      rule += RuleEnd(pattern);
      rule += NthDay(pattern);
      return rule + interval() + "\"";
    }
    case kRecursYearly: {
      std::string rule = "\"freq\":\"YEARLY\",";
      rule += RuleEnd(pattern);
      rule += monthDay() + ",";
      rule += month() + ",";
      return rule + interval() + "\"";
    }
    case kRecursYearNth: {
      std::string rule = "\"freq\":\"YEARLY\",";
      rule += RuleEnd(pattern);
      rule += NthDay(pattern);
      rule += month() + ",";
      return rule + interval() + "\"";
    }
    default:
      return std::string();
  }
}

std::string StatusMember(const AutomationObjectPtr& item, std::int32_t meetingStatus) {
  if (meetingStatus == kNonMeeting) {
    return "\"status_id\":\"\",";
  }
  if (meetingStatus == kMeeting || meetingStatus == kMeetingReceived) {
    return "\"status_id\":1,";
  }
  if (meetingStatus == kMeetingReceivedAndCanceled) {
    return "\"status_id\":2,";
  }
  if (item->Invoke("BusyStatus").ToInt32() == kBusyTentative) {
    return "\"status_id\":3,";
  }
  return std::string();
}

// Where a changed occurrence belongs: its series and the date it was moved from.
struct SeriesLink {
  ItemIdentity series;
  std::string originalDate;
};

// The entry of `item` and, for a series, those of its changed occurrences behind it. A cancelled
// meeting gives no entry; a cancelled changed occurrence gives an empty entry, except the last
// one.
TItemList ConvertAppointment(const AutomationObjectPtr& item, const std::string& storeId,
                             const SeriesLink* link, int depth, const OleDate& now) {
  const std::int32_t meetingStatus = item->Invoke("MeetingStatus").ToInt32();
  if (meetingStatus == kMeetingCanceled) {
    return {};
  }
  TItemList occurrences;
  const Variant subject = item->Invoke("Subject");
  const Variant start = item->Invoke("Start");
  const std::string startText = DateText(start);

  ItemEntry entry;
  entry.name = LabelText(subject.ToText()) + " (" + ShortDateText(start) + ")";
  std::string result = "\"summary\":\"" + JsonText(subject) + "\",";
  result += "\"dtstart\":\"" + startText + "\",";
  const Variant end = item->Invoke("End");
  if (item->Invoke("AllDayEvent").ToBool()) {
    const OleDate dayBefore =
        OleDate::FromMilliseconds(end.ToDate().Milliseconds() - kMillisecondsPerDay);
    result += "\"dtend\":\"" + DatePart(Variant(dayBefore)) + " 23:59:59\",";
    result += "\"is_all_day_event\":true,";
  } else {
    result += "\"dtend\":\"" + DateText(end) + "\",";
    result += "\"is_all_day_event\":false,";
  }
  result += item->Invoke("Sensitivity").ToInt32() > 0 ? "\"class\":\"PRIVATE\","
                                                      : "\"class\":\"PUBLIC\",";
  result += "\"transp\":\"OPAQUE\",";
  result += "\"location\":\"" + JsonText(item->Invoke("Location")) + "\",";
  result += "\"description\":\"" + JsonText(item->Invoke("Body")) + "\",";
  result += "\"priority\":\"" + Decimal(item->Invoke("Importance")) + "\",";
  result += StatusMember(item, meetingStatus);
  if (link) {
    entry.kind = ItemKind::ChangedOccurrence;
    entry.series = link->series;
    entry.originalDate = link->originalDate;
    entry.record.Append(result);
    AppendSeriesLink(entry.record, startText);
    result.clear();
  } else {
    entry.kind = ItemKind::Event;
    entry.item = IdentityOf(item, storeId);
  }

  const bool isRecurring = item->Invoke("IsRecurring").ToBool();
  std::optional<Pattern> pattern;
  if (isRecurring) {
    pattern.emplace(item->Invoke("GetRecurrencePattern").ToObject());
    result += "\"rrule\":{" + RuleMembers(*pattern) + "},";
    const auto exceptions = pattern->Invoke("Exceptions").ToObject();
    const std::int32_t count = exceptions->Invoke("Count").ToInt32();
    if (count > 0) {
      result += "\"exdate\":[";
      for (std::int32_t i = 1; i <= count; ++i) {
        const auto exception = exceptions->Invoke("Item", {Variant(i)}).ToObject();
        const Variant originalDate = exception->Invoke("OriginalDate");
        // The date of the original occurrence with the time of day of the item converted.
        result += "\"" + DatePart(originalDate) + startText.substr(10, 9) + "\",";
        if (depth < kMaxOccurrenceDepth && !exception->Invoke("Deleted").ToBool()) {
          const SeriesLink occurrence{entry.item, DateText(originalDate)};
          TItemList converted = ConvertAppointment(exception->Invoke("AppointmentItem").ToObject(),
                                                   storeId, &occurrence, depth + 1, now);
          if (converted.empty()) {
            converted.emplace_back();
          }
          for (ItemEntry& e : converted) {
            occurrences.push_back(std::move(e));
          }
        }
      }
      RemoveTrailingComma(result);
      result += "],";
    }
  } else {
    result += "\"exdate\":\"\",\"rrule\":\"\",\"rrule_until\":\"\",";
  }

  if (item->Invoke("ReminderSet").ToBool() &&
      (!isRecurring || pattern->NoEndDate() || pattern->PatternEndDate().ToDate() >= now)) {
    result += "\"alarms\":[{\"minutes_before\":\"" +
              Decimal(item->Invoke("ReminderMinutesBeforeStart")) + "\"}],";
  }
  RemoveTrailingComma(result);
  entry.record.Append(result);

  // The list had one line per entry, and a line break after the last one began no entry.
  if (!occurrences.empty() && occurrences.back().kind == ItemKind::Empty) {
    occurrences.pop_back();
  }
  TItemList entries;
  entries.reserve(occurrences.size() + 1);
  entries.push_back(std::move(entry));
  for (ItemEntry& e : occurrences) {
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace

std::string DayMaskText(std::int32_t mask) {
  static constexpr std::array<std::pair<std::int32_t, const char*>, 7> kDays = {{
      {64, "SA,"},
      {32, "FR,"},
      {16, "TH,"},
      {8, "WE,"},
      {4, "TU,"},
      {2, "MO,"},
      {1, "SU,"},
  }};
  std::string text;
  std::int32_t rest = mask;
  for (const auto& [value, code] : kDays) {
    if (rest >= value) {
      text += code;
      rest -= value;
    }
  }
  RemoveTrailingComma(text);
  return text;
}

TItemList ReadAppointmentItem(const OutlookSession& session, const std::string& folderName,
                              std::int32_t index) {
  FolderItems items(session, folderName);
  return ReadAppointmentItem(items, index);
}

TItemList ReadAppointmentItem(FolderItems& items, std::int32_t index) {
  try {
    return ConvertAppointment(items.Fetch(index), items.StoreId(), nullptr, 0, items.Now()());
  } catch (const EOleException& e) {
    throw ReadingError("property", items.FolderName(), e);
  }
}

}  // namespace ravlen
