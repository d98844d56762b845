#include "records.h"

#include <array>

namespace zelmo_standin {

namespace {

constexpr std::string_view kContactTextMembers[] = {"n_family",
                                                    "n_given",
                                                    "n_middle",
                                                    "n_prefix",
                                                    "org_name",
                                                    "org_unit",
                                                    "title",
                                                    "adr_one_street",
                                                    "adr_one_street2",
                                                    "adr_one_locality",
                                                    "adr_one_region",
                                                    "adr_one_postalcode",
                                                    "adr_one_countryname",
                                                    "adr_two_street",
                                                    "adr_two_street2",
                                                    "adr_two_locality",
                                                    "adr_two_region",
                                                    "adr_two_postalcode",
                                                    "adr_two_countryname",
                                                    "tel_assistent",
                                                    "tel_work",
                                                    "tel_cell",
                                                    "tel_fax",
                                                    "tel_home",
                                                    "tel_fax_home",
                                                    "tel_cell_private",
                                                    "email",
                                                    "email_home",
                                                    "url",
                                                    "freebusy_uri",
                                                    "bday",
                                                    "jpegphoto",
                                                    "note",
                                                    "created_by"};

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

int NumberAt(std::string_view text, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string Shown(const Json& value) {
  std::string text = Compact(value);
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

// "MO,WE", "2TU" or "-1FR,TH": an optional position in front of the first code only.
bool IsByDay(std::string_view text) {
  if (text.empty()) {
    return true;
  }
  if (text.starts_with("-1")) {
    text.remove_prefix(2);
  } else if (text[0] >= '1' && text[0] <= '4') {
    text.remove_prefix(1);
  }
  while (true) {
    if (text.size() < 2 || !IsDayCode(text.substr(0, 2))) {
      return false;
    }
    text.remove_prefix(2);
    if (text.empty()) {
      return true;
    }
    if (text[0] != ',') {
      return false;
    }
    text.remove_prefix(1);
  }
}

// Collects the first problem of a record; each check names the member it is about.
class Checker {
 public:
  explicit Checker(const Json& record) : record_(record) {
    if (!record.is_object()) {
      Fail("the record must be a JSON object");
    }
  }

  const std::string& problem() const { return problem_; }
  bool ok() const { return problem_.empty(); }

  const Json* Member(std::string_view key) const {
    if (!record_.is_object()) {
      return nullptr;
    }
    auto it = record_.find(key);
    return it == record_.end() ? nullptr : &*it;
  }

  void Fail(std::string message) {
    if (problem_.empty()) {
      problem_ = std::move(message);
    }
  }

  void Wrong(std::string_view key, std::string_view expected, const Json& value) {
    Fail("\"" + std::string(key) + "\" must be " + std::string(expected) + ", not " + Shown(value));
  }

  const Json* Required(std::string_view key) {
    const Json* value = Member(key);
    if (value == nullptr) {
      Fail("\"" + std::string(key) + "\" is missing");
    }
    return value;
  }

  void ContainerId() {
    const Json* value = Required("container_id");
    if (value == nullptr) {
      return;
    }
    if (!value->is_object() || !value->contains("id") || !(*value)["id"].is_string() ||
        (*value)["id"].get_ref<const std::string&>().empty()) {
      Wrong("container_id", "an object with a text \"id\"", *value);
    }
  }

  void Text(std::string_view key, bool required = false) {
    const Json* value = required ? Required(key) : Member(key);
    if (value != nullptr && !value->is_string()) {
      Wrong(key, "a text", *value);
    }
  }

  void DateTime(std::string_view key, bool required = false) {
    const Json* value = required ? Required(key) : Member(key);
    if (value != nullptr && !(value->is_string() && IsDateTimeText(value->get<std::string>()))) {
      Wrong(key, "a date and time \"yyyy-mm-dd hh:nn:ss\"", *value);
    }
  }

  // A count sent either as a JSON number or as a text of digits, within [low, high].
  void Count(std::string_view key, long low, long high) {
    const Json* value = Member(key);
    if (value == nullptr) {
      return;
    }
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

  void OneOf(std::string_view key, std::initializer_list<std::string_view> allowed) {
    const Json* value = Member(key);
    if (value == nullptr) {
      return;
    }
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

  void Boolean(std::string_view key) {
    const Json* value = Member(key);
    if (value != nullptr && !value->is_boolean()) {
      Wrong(key, "true or false", *value);
    }
  }

  void StatusId() {
    const Json* value = Member("status_id");
    if (value != nullptr && !value->is_string() && !value->is_number_integer() &&
        !value->is_null()) {
      Wrong("status_id", "a number or a text", *value);
    }
  }

  void Alarms() {
    const Json* value = Member("alarms");
    if (value == nullptr) {
      return;
    }
    if (!value->is_array()) {
      Wrong("alarms", "an array", *value);
      return;
    }
    for (const Json& alarm : *value) {
      if (!alarm.is_object() ||
          (!alarm.contains("minutes_before") && !alarm.contains("alarm_time"))) {
        Wrong("alarms", "objects with \"minutes_before\" or \"alarm_time\"", alarm);
        return;
      }
      Checker inner(alarm);
      inner.DateTime("alarm_time");
      const Json* minutes = inner.Member("minutes_before");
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

  void Rule() {
    const Json* value = Member("rrule");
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
    Checker rule(*value);
    if (rule.Required("freq") != nullptr) {
      rule.OneOf("freq", {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"});
    }
    rule.Count("interval", 1, 999999999);
    rule.DateTime("until");
    const Json* byday = rule.Member("byday");
    if (byday != nullptr && !(byday->is_string() && IsByDay(byday->get<std::string>()))) {
      rule.Wrong("byday", "day codes such as \"MO,WE\" or \"-1FR\"", *byday);
    }
    const Json* monthDay = rule.Member("bymonthday");
    if (monthDay != nullptr &&
        !(monthDay->is_number_integer() && *monthDay >= 1 && *monthDay <= 31)) {
      rule.Wrong("bymonthday", "a number from 1 to 31", *monthDay);
    }
    const Json* month = rule.Member("bymonth");
    if (month != nullptr && !(month->is_number_integer() && *month >= 1 && *month <= 12)) {
      rule.Wrong("bymonth", "a number from 1 to 12", *month);
    }
    if (!rule.ok()) {
      Fail("rrule: " + rule.problem());
    }
  }

  void ExDates() {
    const Json* value = Member("exdate");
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

 private:
  const Json& record_;
  std::string problem_;
};

void CheckEventMembers(Checker& check) {
  check.ContainerId();
  check.Text("summary", true);
  check.DateTime("dtstart", true);
  check.DateTime("dtend", true);
  if (check.ok() &&
      check.Member("dtend")->get<std::string>() < check.Member("dtstart")->get<std::string>()) {
    check.Fail("\"dtend\" lies before \"dtstart\"");
  }
  check.Boolean("is_all_day_event");
  check.OneOf("class", {"PUBLIC", "PRIVATE", "CONFIDENTIAL"});
  check.OneOf("transp", {"OPAQUE", "TRANSPARENT"});
  check.Text("location");
  check.Text("description");
  check.Count("priority", 0, 9);
  check.StatusId();
  check.Rule();
  check.ExDates();
  const Json* until = check.Member("rrule_until");
  if (until != nullptr && *until != "" && !until->is_null()) {
    check.DateTime("rrule_until");
  }
  check.Alarms();
  const Json* organizer = check.Member("organizer");
  if (organizer != nullptr && !organizer->is_object() && !organizer->is_string()) {
    check.Wrong("organizer", "an object", *organizer);
  }
  const Json* attendee = check.Member("attendee");
  if (attendee != nullptr && !attendee->is_array()) {
    check.Wrong("attendee", "an array", *attendee);
  }
}

std::string TextMember(const Json& record, std::string_view key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool IsDateTimeText(std::string_view text) {
  static constexpr std::string_view kPattern = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kPattern.size()) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) {
      return false;
    }
  }
  const int year = NumberAt(text, 0, 4);
  const int month = NumberAt(text, 5, 2);
  const int day = NumberAt(text, 8, 2);
  if (month < 1 || month > 12 || day < 1) {
    return false;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int daysInMonth = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= daysInMonth && NumberAt(text, 11, 2) <= 23 && NumberAt(text, 14, 2) <= 59 &&
         NumberAt(text, 17, 2) <= 59;
}

std::string CheckContactRecord(const Json& record) {
  Checker check(record);
  check.ContainerId();
  for (auto key : kContactTextMembers) {
    check.Text(key);
  }
  if (check.ok() && TextMember(record, "n_family").empty() &&
      TextMember(record, "n_given").empty() && TextMember(record, "org_name").empty()) {
    check.Fail("the contact has no name: \"n_family\", \"n_given\" and \"org_name\" are empty");
  }
  return check.problem();
}

std::string CheckEventRecord(const Json& record) {
  Checker check(record);
  CheckEventMembers(check);
  return check.problem();
}

std::string CheckRecurExceptionRecord(const Json& record) {
  Checker check(record);
  CheckEventMembers(check);
  check.Text("uid", true);
  check.Text("recurid", true);
  if (!check.ok()) {
    return check.problem();
  }
  const std::string uid = record["uid"].get<std::string>();
  const std::string recurid = record["recurid"].get<std::string>();
  if (uid.empty()) {
    return "\"uid\" is empty: it must name the series";
  }
  if (!recurid.starts_with(uid + "-") || !IsDateTimeText(recurid.substr(uid.size() + 1))) {
    return "\"recurid\" must be the uid, \"-\" and the date and time of the occurrence, not " +
           Shown(record["recurid"]);
  }
  return {};
}

std::string CheckTaskRecord(const Json& record) {
  Checker check(record);
  check.ContainerId();
  check.Text("summary", true);
  const Json* due = check.Member("due");
  if (due != nullptr && !due->is_null()) {
    check.DateTime("due");
  }
  check.OneOf("class", {"PUBLIC", "PRIVATE", "CONFIDENTIAL"});
  check.Text("description");
  check.Count("percent", 0, 100);
  check.Count("priority", 0, 9);
  check.Alarms();
  check.DateTime("completed");
  check.StatusId();
  const Json* organizer = check.Member("organizer");
  if (organizer != nullptr && !organizer->is_string() && !organizer->is_object()) {
    check.Wrong("organizer", "a text", *organizer);
  }
  return check.problem();
}

std::string ContainerIdOf(const Json& record) {
  return record["container_id"]["id"].get<std::string>();
}

std::optional<std::string> TempFileIdOf(std::string_view address) {
  const size_t query = address.find('?');
  std::string_view rest = query == std::string_view::npos ? address : address.substr(query + 1);
  while (!rest.empty()) {
    const size_t end = rest.find('&');
    const std::string_view param = rest.substr(0, end);
    if (param.starts_with("id=")) {
      return std::string(param.substr(3));
    }
    if (end == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::string ContactDuplicateKey(const Json& record) {
  return TextMember(record, "n_given") + '\x1f' + TextMember(record, "n_family") + '\x1f' +
         TextMember(record, "org_name");
}

std::string ContactDisplayName(const Json& record) {
  std::string name = TextMember(record, "n_given");
  const std::string family = TextMember(record, "n_family");
  if (!family.empty()) {
    name += (name.empty() ? "" : " ") + family;
  }
  return name.empty() ? TextMember(record, "org_name") : name;
}

}  // namespace zelmo_standin
