/*
 * Checks the shape of contact, event, recurrence-exception and task records sent as JSON, and
 * derives a few texts from contacts and upload addresses. Each Check*Record function builds a
 * RecordChecker over the record, runs its member checks in a fixed order and returns the checker's
 * problem text, which is empty when nothing was recorded. Rules that compare members run only
 * while check.ok() holds, so they can rely on the earlier checks. The contact helpers read string
 * members and treat a missing or non-string member as empty.
 */
#include "records.h"

#include "record_checker.h"

namespace zelmo_standin {

namespace {

// Optional contact members that must pass RecordChecker::Text when present; the name rule in
// CheckContactRecord runs after them.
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

// Shared by the event and recurrence-exception checks, so both accept the same members; the order
// decides which problem is met first when several members are wrong.
void CheckEventMembers(RecordChecker& check) {
  check.ContainerId();
  check.Text("summary", true);
  check.DateTime("dtstart", true);
  check.DateTime("dtend", true);
  // Runs only while no problem was recorded, so both required dates passed their checks. For texts
  // laid out as yyyy-mm-dd hh:nn:ss, text order equals time order: "2013-03-01 09:00:00" <
  // "2013-03-01 10:00:00".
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
  // An absent, empty or null rrule_until is not checked; any other value must be a date and time.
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

// Reads count decimal digits starting at pos, with no bounds or digit check of its own; callers
// pass offsets the pattern test already proved to be digits, e.g. NumberAt("2013-03-01 ...", 5, 2)
// gives 3.
int NumberAt(std::string_view text, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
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
  // The layout is proved by now, so fixed offsets hold: year at 0, month at 5, day at 8, hour at
  // 11, minute at 14, second at 17.
  const int year = NumberAt(text, 0, 4);
  const int month = NumberAt(text, 5, 2);
  const int day = NumberAt(text, 8, 2);
  if (month < 1 || month > 12 || day < 1) {
    return false;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2012 and 2000 are leap years and 1900 is not, so "1900-02-29 00:00:00"
  // fails while "2000-02-29 00:00:00" passes.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int daysInMonth = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= daysInMonth && NumberAt(text, 11, 2) <= 23 && NumberAt(text, 14, 2) <= 59 &&
         NumberAt(text, 17, 2) <= 59;
}

std::string CheckContactRecord(const Json& record) {
  RecordChecker check(record);
  check.ContainerId();
  for (auto key : kContactTextMembers) {
    check.Text(key);
  }
  // A contact needs at least one of given name, family name or organisation to be non-empty.
  if (check.ok() && TextMember(record, "n_family").empty() &&
      TextMember(record, "n_given").empty() && TextMember(record, "org_name").empty()) {
    check.Fail("the contact has no name: \"n_family\", \"n_given\" and \"org_name\" are empty");
  }
  return check.problem();
}

std::string CheckEventRecord(const Json& record) {
  RecordChecker check(record);
  CheckEventMembers(check);
  return check.problem();
}

std::string CheckRecurExceptionRecord(const Json& record) {
  RecordChecker check(record);
  CheckEventMembers(check);
  check.Text("uid", true);
  check.Text("recurid", true);
  // The lines below read uid and recurid as texts and rely on the earlier checks having passed.
  if (!check.ok()) {
    return check.problem();
  }
  const std::string uid = record["uid"].get<std::string>();
  const std::string recurid = record["recurid"].get<std::string>();
  if (uid.empty()) {
    return "\"uid\" is empty: it must name the series";
  }
  // The recurid must be the uid, a hyphen and a valid date and time: for uid "abc",
  // "abc-2013-04-01 10:00:00" passes while "abc-2013-04-01" and "abd-2013-04-01 10:00:00" fail.
  if (!recurid.starts_with(uid + "-") || !IsDateTimeText(recurid.substr(uid.size() + 1))) {
    check.Wrong("recurid", "the uid, \"-\" and the date and time of the occurrence",
                record["recurid"]);
  }
  return check.problem();
}

std::string CheckTaskRecord(const Json& record) {
  RecordChecker check(record);
  check.ContainerId();
  check.Text("summary", true);
  // A null due date counts as no due date; only a present non-null value is checked.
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

// Indexes without any check, so it relies on a record that passed its check.
std::string ContainerIdOf(const Json& record) {
  return record["container_id"]["id"].get<std::string>();
}

// Takes the text after the first '?', or the whole address when there is none, splits it on '&'
// and returns the first parameter that starts with "id=": "/x?a=1&id=ab12&b=2" gives "ab12". The
// value is not percent-decoded, and a bare "id=" gives an empty text rather than nullopt.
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

// The separator keeps the parts apart, so given name "ab" with family "c" gives a different key
// than "a" with "bc".
std::string ContactDuplicateKey(const Json& record) {
  return TextMember(record, "n_given") + '\x1f' + TextMember(record, "n_family") + '\x1f' +
         TextMember(record, "org_name");
}

// Given and family names joined by a space, e.g. "Anna Berg"; with only one of them, that one
// alone; with neither, the organisation name.
std::string ContactDisplayName(const Json& record) {
  std::string name = TextMember(record, "n_given");
  const std::string family = TextMember(record, "n_family");
  if (!family.empty()) {
    name += (name.empty() ? "" : " ") + family;
  }
  return name.empty() ? TextMember(record, "org_name") : name;
}

}  // namespace zelmo_standin
