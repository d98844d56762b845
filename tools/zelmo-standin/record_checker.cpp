/*
 * Checks JSON records field by field and keeps the first problem found as one message. A
 * RecordChecker holds the record and that message; each check looks up one member, lets it be
 * absent unless it is required, and reports through Fail, which keeps only the first message.
 * Because of this the checks can all run in a row without stopping early. Nested parts, the alarms
 * and the recurrence rule, are checked by an inner RecordChecker whose problem is passed up with
 * the prefix "alarms: " or "rrule: ". The helpers read RFC 5545 values: day codes, signed
 * positions and lists separated by commas.
 */
#include "record_checker.h"

#include <array>
#include <optional>
#include <vector>

#include "records.h"

namespace zelmo_standin {

namespace {

// The limit of 9 digits keeps the later std::stol within range (999999999 fits in a 32-bit long).
// Signs and the empty text are rejected.
bool IsDigits(std::string_view text) {
  if (text.empty() || text.size() > 9) {
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

std::string Shown(const Json& value) {
  std::string text = Compact(value);
  // A shown value is at most 60 characters: a longer one keeps its first 57 and gets "...".
  if (text.size() > 60) {
    text = text.substr(0, 57) + "...";
  }
  return text;
}

bool IsDayCode(std::string_view code) {
  static constexpr std::array<std::string_view, 7> kCodes = {"SU", "MO", "TU", "WE",
                                                             "TH", "FR", "SA"};
  for (auto known : kCodes) {
    if (code == known) {
      return true;
    }
  }
  return false;
}

// A signed whole number of RFC 5545's value lists, "-1" or "+2": at most three digits.
std::optional<long> SignedNumber(std::string_view text) {
  // Examples: "+2" gives 2, "-1" gives -1, "-" gives nullopt, "1000" has four digits and gives
  // nullopt, and "+-1" fails IsDigits after the "+" is removed.
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 3 || !IsDigits(text)) {
    return std::nullopt;
  }
  const long value = std::stol(std::string(text));
  return negative ? -value : value;
}

// Splits at every comma and keeps empty items: "MO,,WE" gives "MO", "", "WE", and "" gives one
// empty item. The views point into text, which must outlive them.
std::vector<std::string_view> ListItems(std::string_view text) {
  std::vector<std::string_view> items;
  while (true) {
    const auto comma = text.find(',');
    items.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) {
      return items;
    }
    text.remove_prefix(comma + 1);
  }
}

// RFC 5545's BYDAY: "MO,WE", "2TU", "-1FR,1SA"; a position (1 to 53, with a sign) only where
// the frequency is monthly or yearly.
bool IsByDay(std::string_view text, bool positions) {
  for (std::string_view item : ListItems(text)) {
    // The last two characters must be a day code. In "-1FR" that is "FR", and "-1" is left over as
    // the position.
    if (item.size() < 2 || !IsDayCode(item.substr(item.size() - 2))) {
      return false;
    }
    item.remove_suffix(2);
    if (item.empty()) {
      continue;
    }
    const auto position = SignedNumber(item);
    // A position in a weekly or daily rule fails, so "2TU" is accepted only when positions is
    // true. 0 and anything beyond ±53 always fail.
    if (!positions || !position || *position == 0 || *position < -53 || *position > 53) {
      return false;
    }
  }
  return true;
}

// A number in [low, high] other than 0, or a text of such numbers separated by commas, as the
// RFC 5545 rule parts BYMONTHDAY, BYMONTH and BYSETPOS take them.
bool IsNumberList(const Json& value, long low, long high) {
  // 0 never fits, even when the range spans negative numbers.
  const auto fits = [&](long n) { return n != 0 && n >= low && n <= high; };
  // A bare integer is one value, so bymonth 13 fails; a text such as "1,-1" is checked item by
  // item.
  if (value.is_number_integer()) {
    return fits(value.get<long>());
  }
  if (!value.is_string()) {
    return false;
  }
  for (const std::string_view item : ListItems(value.get_ref<const std::string&>())) {
    const auto number = SignedNumber(item);
    if (!number || !fits(*number)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// For a record that is not an object the first problem is this one; Member then finds nothing, so
// later checks cannot replace the message.
RecordChecker::RecordChecker(const Json& record) : record_(record) {
  if (!record.is_object()) {
    Fail("the record must be a JSON object");
  }
}

const Json* RecordChecker::Member(std::string_view key) const {
  if (!record_.is_object()) {
    return nullptr;
  }
  auto it = record_.find(key);
  return it == record_.end() ? nullptr : &*it;
}

void RecordChecker::Fail(std::string message) {
  if (problem_.empty()) {
    problem_ = std::move(message);
  }
}

void RecordChecker::Wrong(std::string_view key, std::string_view expected, const Json& value) {
  Fail("\"" + std::string(key) + "\" must be " + std::string(expected) + ", not " + Shown(value));
}

// Returns nullptr after noting the problem, and callers skip their type checks in that case.
const Json* RecordChecker::Required(std::string_view key) {
  const Json* value = Member(key);
  if (value == nullptr) {
    Fail("\"" + std::string(key) + "\" is missing");
  }
  return value;
}

void RecordChecker::ContainerId() {
  const Json* value = Required("container_id");
  if (value == nullptr) {
    return;
  }
  // For example {"id":"abc"} passes, while the bare text "abc" or {"id":""} fails.
  if (!value->is_object() || !value->contains("id") || !(*value)["id"].is_string() ||
      (*value)["id"].get_ref<const std::string&>().empty()) {
    Wrong("container_id", "an object with a text \"id\"", *value);
  }
}

void RecordChecker::Text(std::string_view key, bool required) {
  const Json* value = required ? Required(key) : Member(key);
  if (value != nullptr && !value->is_string()) {
    Wrong(key, "a text", *value);
  }
}

void RecordChecker::DateTime(std::string_view key, bool required) {
  const Json* value = required ? Required(key) : Member(key);
  if (value != nullptr && !(value->is_string() && IsDateTimeText(value->get<std::string>()))) {
    Wrong(key, "a date and time \"yyyy-mm-dd hh:nn:ss\"", *value);
  }
}

void RecordChecker::Count(std::string_view key, long low, long high) {
  const Json* value = Member(key);
  if (value == nullptr) {
    return;
  }
  // -1 is left when the value is neither an integer nor a text of digits, such as "-5", 5.0 or ten
  // digits; it fails every range used here, since each starts at 0 or above.
  long number = -1;
  if (value->is_number_integer()) {
    number = value->get<long>();
  } else if (value->is_string() && IsDigits(value->get_ref<const std::string&>())) {
    number = std::stol(value->get<std::string>());
  }
  if (number < low || number > high) {
    Wrong(key, "a number from " + std::to_string(low) + " to " + std::to_string(high), *value);
  }
}

void RecordChecker::OneOf(std::string_view key, std::initializer_list<std::string_view> allowed) {
  const Json* value = Member(key);
  if (value == nullptr) {
    return;
  }
  // The match is exact and case-sensitive, and any value that is not a text fails. The message
  // lists the allowed values in the order given.
  if (value->is_string()) {
    for (auto text : allowed) {
      if (value->get_ref<const std::string&>() == text) {
        return;
      }
    }
  }
  std::string list;
  for (auto text : allowed) {
    list += (list.empty() ? "" : ", ") + std::string(text);
  }
  Wrong(key, "one of " + list, *value);
}

void RecordChecker::Boolean(std::string_view key) {
  const Json* value = Member(key);
  if (value != nullptr && !value->is_boolean()) {
    Wrong(key, "true or false", *value);
  }
}

void RecordChecker::StatusId() {
  const Json* value = Member("status_id");
  // Null is accepted along with a number or a text.
  if (value != nullptr && !value->is_string() && !value->is_number_integer() && !value->is_null()) {
    Wrong("status_id", "a number or a text", *value);
  }
}

void RecordChecker::Alarms() {
  const Json* value = Member("alarms");
  if (value == nullptr) {
    return;
  }
  if (!value->is_array()) {
    Wrong("alarms", "an array", *value);
    return;
  }
  // Only the first bad alarm is reported.
  for (const Json& alarm : *value) {
    if (!alarm.is_object() ||
        (!alarm.contains("minutes_before") && !alarm.contains("alarm_time"))) {
      Wrong("alarms", "objects with \"minutes_before\" or \"alarm_time\"", alarm);
      return;
    }
    RecordChecker inner(alarm);
    inner.DateTime("alarm_time");
    const Json* minutes = inner.Member("minutes_before");
    // Only the text "custom" matches here; a numeric minutes_before goes through the range check.
    if (minutes != nullptr && *minutes == "custom") {
      if (!alarm.contains("alarm_time")) {
        inner.Fail("\"minutes_before\" \"custom\" needs an \"alarm_time\"");
      }
    } else {
      inner.Count("minutes_before", 0, 999999999);
    }
    if (!inner.ok()) {
      Fail("alarms: " + inner.problem());
      return;
    }
  }
}

void RecordChecker::Rule() {
  const Json* value = Member("rrule");
  // A missing rule, "" or an empty object all mean the event does not repeat.
  if (value == nullptr || *value == "") {
    return;
  }
  if (!value->is_object()) {
    Wrong("rrule", "an object or \"\"", *value);
    return;
  }
  if (value->empty()) {
    return;
  }
  RecordChecker rule(*value);
  if (rule.Required("freq") != nullptr) {
    rule.OneOf("freq", {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"});
  }
  rule.Count("interval", 1, 999999999);
  rule.DateTime("until");
  const Json* freq = rule.Member("freq");
  const bool weekly = freq != nullptr && *freq == "WEEKLY";
  // Both flags stay false when freq is missing or unknown, so positions in byday are then
  // rejected.
  const bool positions = freq != nullptr && (*freq == "MONTHLY" || *freq == "YEARLY");
  const Json* until = rule.Member("until");
  // This runs before the count range check, so with both present the conflict is the message
  // shown, unless until itself was already wrong.
  if (until != nullptr && rule.Member("count") != nullptr) {
    rule.Fail("\"until\" and \"count\" must not stand together");
  }
  rule.Count("count", 1, 999999999);
  const Json* byday = rule.Member("byday");
  // An empty text says that the rule has no days of its own.
  if (byday != nullptr &&
      !(byday->is_string() && (byday->get_ref<const std::string&>().empty() ||
                               IsByDay(byday->get<std::string>(), positions)))) {
    rule.Wrong("byday",
               positions ? "day codes such as \"MO,WE\", \"-1FR\" or \"2TU,4TU\""
                         : "day codes such as \"MO,WE\", without positions",
               *byday);
  }
  const Json* monthDay = rule.Member("bymonthday");
  if (monthDay != nullptr) {
    // In a weekly rule any bymonthday fails, whatever its value.
    if (weekly) {
      rule.Fail("\"bymonthday\" must not stand in a weekly rule");
    } else if (!IsNumberList(*monthDay, -31, 31)) {
      rule.Wrong("bymonthday", "days from 1 to 31 or -31 to -1", *monthDay);
    }
  }
  const Json* month = rule.Member("bymonth");
  if (month != nullptr && !IsNumberList(*month, 1, 12)) {
    rule.Wrong("bymonth", "a number from 1 to 12", *month);
  }
  const Json* setPos = rule.Member("bysetpos");
  if (setPos != nullptr) {
    if (!IsNumberList(*setPos, -366, 366)) {
      rule.Wrong("bysetpos", "positions from 1 to 366 or -366 to -1", *setPos);
    } else if ((byday == nullptr || *byday == "") && monthDay == nullptr && month == nullptr) {
      // It picks from the set that another part makes.
      rule.Fail("\"bysetpos\" needs \"byday\", \"bymonthday\" or \"bymonth\"");
    }
  }
  // The rule's first problem is passed up, for example "rrule: \"until\" and \"count\" must not
  // stand together".
  if (!rule.ok()) {
    Fail("rrule: " + rule.problem());
  }
}

void RecordChecker::ExDates() {
  const Json* value = Member("exdate");
  // A missing exdate or "" means there are no exceptions; otherwise each entry must be a date
  // text, and only the first bad one is reported.
  if (value == nullptr || *value == "") {
    return;
  }
  if (!value->is_array()) {
    Wrong("exdate", "an array or \"\"", *value);
    return;
  }
  for (const Json& date : *value) {
    if (!date.is_string() || !IsDateTimeText(date.get<std::string>())) {
      Wrong("exdate", "a list of dates and times \"yyyy-mm-dd hh:nn:ss\"", date);
      return;
    }
  }
}

}  // namespace zelmo_standin
