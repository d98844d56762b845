#include "reader/appointment_item.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "base/clock.h"
#include "base/errors.h"
#include "reader/item_entry.h"
#include "reader/item_reading.h"
#include "reader/outlook.h"
#include "reader/recurrence_rule.h"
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

std::string Decimal(const Variant& value) {
  return std::to_string(value.ToInt32());
}

std::string DatePart(const Variant& date, const RegionalSettings& regional) {
  return DateText(date, regional).substr(0, 10);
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

// The values of the pattern that its type needs, each read once.
OutlookPatternValues PatternValues(Pattern& pattern, const RegionalSettings& regional) {
  OutlookPatternValues values;
  const auto number = [&](std::string_view name) { return pattern.Invoke(name).ToInt32(); };
  values.recurrenceType = number("RecurrenceType");
  switch (values.recurrenceType) {
    case kRecursDaily:
    case kRecursWeekly:
      values.dayOfWeekMask = number("DayOfWeekMask");
      break;
    case kRecursMonthly:
      values.dayOfMonth = number("DayOfMonth");
      break;
    case kRecursMonthNth:
      values.instance = number("Instance");
      values.dayOfWeekMask = number("DayOfWeekMask");
      break;
    case kRecursYearly:
      values.dayOfMonth = number("DayOfMonth");
      values.monthOfYear = number("MonthOfYear");
      break;
    case kRecursYearNth:
      values.instance = number("Instance");
      values.dayOfWeekMask = number("DayOfWeekMask");
      values.monthOfYear = number("MonthOfYear");
      break;
    default:
      return values;
  }
  if (!pattern.NoEndDate()) {
    values.endDate = DatePart(pattern.PatternEndDate(), regional);
  }
  values.interval = number("Interval");
  return values;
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
// one. A changed occurrence (`link` set) is one occurrence: its record has no rule and no exdates
// of its own, whatever Outlook reports for it, and its pattern (that of its series) is read only
// for its reminder. So only the item read from the folder brings the records of its changed
// occurrences, and an occurrence that reports an EntryID of its own is never expanded again.
TItemList ConvertAppointment(const AutomationObjectPtr& item, const std::string& storeId,
                             const SeriesLink* link, const OleDate& now,
                             const RegionalSettings& regional) {
  const std::int32_t meetingStatus = item->Invoke("MeetingStatus").ToInt32();
  if (meetingStatus == kMeetingCanceled) {
    return {};
  }
  TItemList occurrences;
  const Variant subject = item->Invoke("Subject");
  const Variant start = item->Invoke("Start");
  const std::string startText = DateText(start, regional);

  ItemEntry entry;
  entry.name = LabelText(subject.ToText(regional)) + " (" + ShortDateText(start, regional) + ")";
  std::string result = "\"summary\":\"" + JsonText(subject, regional) + "\",";
  result += "\"dtstart\":\"" + startText + "\",";
  const Variant end = item->Invoke("End");
  if (item->Invoke("AllDayEvent").ToBool()) {
    const OleDate dayBefore =
        OleDate::FromMilliseconds(end.ToDate(regional).Milliseconds() - kMillisecondsPerDay);
    result += "\"dtend\":\"" + DatePart(Variant(dayBefore), regional) + " 23:59:59\",";
    result += "\"is_all_day_event\":true,";
  } else {
    result += "\"dtend\":\"" + DateText(end, regional) + "\",";
    result += "\"is_all_day_event\":false,";
  }
  result += item->Invoke("Sensitivity").ToInt32() > 0 ? "\"class\":\"PRIVATE\","
                                                      : "\"class\":\"PUBLIC\",";
  result += "\"transp\":\"OPAQUE\",";
  result += "\"location\":\"" + JsonText(item->Invoke("Location"), regional) + "\",";
  result += "\"description\":\"" + JsonText(item->Invoke("Body"), regional) + "\",";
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
    entry.lastModified = LastModifiedOf(item);
  }

  const bool isRecurring = item->Invoke("IsRecurring").ToBool();
  std::optional<Pattern> pattern;
  if (isRecurring) {
    pattern.emplace(item->Invoke("GetRecurrencePattern").ToObject());
  }
  if (isRecurring && !link) {
    result += RuleMember(RuleOfPattern(PatternValues(*pattern, regional)));
    const auto exceptions = pattern->Invoke("Exceptions").ToObject();
    const std::int32_t count = exceptions->Invoke("Count").ToInt32();
    std::vector<std::string> exdates;
    for (std::int32_t i = 1; i <= count; ++i) {
      const auto exception = exceptions->Invoke("Item", {Variant(i)}).ToObject();
      const Variant originalDate = exception->Invoke("OriginalDate");
      // The date of the original occurrence with the time of day of the item converted.
      exdates.push_back(DatePart(originalDate, regional) + startText.substr(10, 9));
      if (!exception->Invoke("Deleted").ToBool()) {
        const SeriesLink occurrence{entry.item, DateText(originalDate, regional)};
        TItemList converted = ConvertAppointment(exception->Invoke("AppointmentItem").ToObject(),
                                                 storeId, &occurrence, now, regional);
        if (converted.empty()) {
          // Cancelled: an entry without record, named by its series and its day so that the
          // box and the log can say which one is not imported.
          ItemEntry cancelled;
          cancelled.name = LabelText(subject.ToText(regional)) + " (" +
                           ShortDateText(originalDate, regional) + ")";
          converted.push_back(std::move(cancelled));
        }
        for (ItemEntry& e : converted) {
          // An occurrence changed in Outlook changes its series.
          e.lastModified = entry.lastModified;
          occurrences.push_back(std::move(e));
        }
      }
    }
    result += ExDateMember(exdates);
  } else {
    result += NoRuleMembers();
  }

  if (item->Invoke("ReminderSet").ToBool() &&
      (!isRecurring || pattern->NoEndDate() || pattern->PatternEndDate().ToDate(regional) >= now)) {
    result += AlarmsMember(item->Invoke("ReminderMinutesBeforeStart").ToInt32());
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
  return DayCodes(DaysOfMask(mask));
}

TItemList ReadAppointmentItem(const OutlookSession& session, const std::string& folderName,
                              std::int32_t index) {
  FolderItems items(session, folderName);
  return ReadAppointmentItem(items, index);
}

TItemList ReadAppointmentItem(FolderItems& items, std::int32_t index) {
  try {
    return ConvertAppointment(items.Fetch(index), items.StoreId(), nullptr, items.Now()(),
                              items.Regional());
  } catch (const EOleException& e) {
    throw ReadingError("property", items.FolderName(), e);
  }
}

}  // namespace ravlen
