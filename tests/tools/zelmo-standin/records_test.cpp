// Shape checks of the records the import program sends, and the date format they rely on.
#include <gtest/gtest.h>

#include "tools/zelmo-standin/records.h"

namespace zelmo_standin {
namespace {

// The table walks every rule of the "YYYY-MM-DD HH:MM:SS" text. Leap years follow the Gregorian
// rule, so 2000 (divisible by 400) passes and 1900 (divisible by 100 only) fails. Days must fit
// their month, so 04-31 fails. Hours run 0..23 and minutes and seconds 0..59. Every field must
// have its full width, the separator must be one space, nothing may follow, and every digit must
// be ASCII.
TEST(DateTimeText, AcceptsOnlyTheExactFormatWithRealDates) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"2013-03-30 12:00:00", true},
      {"2012-02-29 23:59:59", true},   // leap year
      {"2000-02-29 00:00:00", true},   // divisible by 400
      {"1900-02-29 00:00:00", false},  // divisible by 100 only
      {"2013-02-29 10:00:00", false},
      {"2013-04-31 10:00:00", false},
      {"2013-13-01 10:00:00", false},
      {"2013-00-10 10:00:00", false},
      {"2013-01-00 10:00:00", false},
      {"2013-01-01 24:00:00", false},
      {"2013-01-01 10:60:00", false},
      {"2013-01-01 10:00:60", false},
      {"2013-1-01 10:00:00", false},
      {"2013-01-01T10:00:00", false},
      {"2013-01-01 10:00:00 ", false},
      {"2013-01-01 10:00", false},
      {"2013/01/01 10:00:00", false},
      {"24.12.1970", false},
      {"", false},
      {"２013-01-01 10:00:00", false},  // non-ASCII digit
  };
  // Streaming the text into the failure output names which case broke, since the loop would
  // otherwise report only the same line for all of them.
  for (const Case& c : cases) {
    EXPECT_EQ(IsDateTimeText(c.text), c.valid) << c.text;
  }
}

// A contact as the import run sends it (the converter's thirty members, shortened here).
Json Contact() {
  // The contact check accepts a bday in day.month.year form and an empty adr_one_street2, so bday
  // is not held to the date-time format that events use. The JSON "\n" in note becomes a real
  // newline after parsing.
  return Json::parse(
      R"({"container_id":{"id":"c1"},"created_by":"a1","n_family":"Muster","n_given":"Erika",)"
      R"("org_name":"Beispiel GmbH","adr_one_street2":"","bday":"24.12.1970","note":"Kundin\n"})");
}

// This is the baseline event that most refusal cases change one member of. rrule is an object
// whose until uses the date-time text, exdate is an array of date-time texts, alarms is an array
// with minutes_before as numeric text, and priority is text rather than a number.
Json Event() {
  return Json::parse(
      R"({"container_id":{"id":"c1"},"created_by":"a1","organizer":{"id":"k1"},)"
      R"("attendee":[{"user_type":"user","role":"REQ","quantity":1,"status":"ACCEPTED",)"
      R"("user_id":{"accountId":"a1"}}],"summary":"Team","dtstart":"2013-04-01 10:00:00",)"
      R"("dtend":"2013-04-01 11:00:00","is_all_day_event":false,"class":"PUBLIC",)"
      R"("transp":"OPAQUE","location":"","description":"","priority":"1","status_id":"",)"
      R"("rrule":{"freq":"WEEKLY","interval":"1","until":"2013-06-30 23:59:59","byday":"WE,MO"},)"
      R"("exdate":["2013-04-08 10:00:00","2013-04-15 10:00:00"],)"
      R"("alarms":[{"minutes_before":"15"}]})");
}

// A changed occurrence blanks rrule, exdate and rrule_until as a single event does. Its recurid is
// the uid, a hyphen and a date-time text. That prefix is the link the refusal cases break with
// "u-2-…", with a date lacking its time, or with a uid that no longer matches.
Json Exception() {
  Json record = Event();
  record["rrule"] = "";
  record["exdate"] = "";
  record["rrule_until"] = "";
  record["recurid"] = "u-1-2013-04-15 11:00:00";
  record["uid"] = "u-1";
  return record;
}

// Unlike the event, organizer is plain text here and status_id is a number. The alarm with
// minutes_before "custom" carries an alarm_time, which the refusal case "custom alarm without
// time" shows it needs.
Json Task() {
  return Json::parse(
      R"({"container_id":{"id":"c1"},"organizer":"a1","summary":"Report",)"
      R"("due":"2013-04-05 00:00:00","class":"PUBLIC","description":"","percent":"25",)"
      R"("priority":"2","alarms":[{"alarm_time":"2013-04-05 09:00:00",)"
      R"("minutes_before":"custom"}],"status_id":6})");
}

// A check returns an empty string when the record passes, and otherwise the text of the problem it
// found.
TEST(RecordChecks, AcceptTheRecordsTheImportSends) {
  EXPECT_EQ(CheckContactRecord(Contact()), "");
  EXPECT_EQ(CheckEventRecord(Event()), "");
  EXPECT_EQ(CheckRecurExceptionRecord(Exception()), "");
  EXPECT_EQ(CheckTaskRecord(Task()), "");

  // A single event sends rrule, exdate and rrule_until as empty strings instead of leaving them
  // out. The event check accepts this shape as well as the object and array shapes.
  Json single = Event();
  single["rrule"] = "";
  single["exdate"] = "";
  single["rrule_until"] = "";
  EXPECT_EQ(CheckEventRecord(single), "");

  // This rule has no until, gives interval as text, and uses byday with an ordinal prefix
  // ("-1FR"), which MONTHLY allows.
  Json allDay = Event();
  allDay["dtstart"] = "2013-03-30 00:00:00";
  allDay["dtend"] = "2013-03-30 23:59:59";
  allDay["is_all_day_event"] = true;
  allDay["rrule"] = Json::parse(R"({"freq":"MONTHLY","byday":"-1FR","interval":"2"})");
  EXPECT_EQ(CheckEventRecord(allDay), "");

  // due may be JSON null, and completed is a date-time text. The case "task completed as truth
  // value" shows that a boolean is refused.
  Json openTask = Task();
  openTask["due"] = nullptr;
  openTask["completed"] = "2013-04-06 08:00:00";
  openTask["status_id"] = 4;
  EXPECT_EQ(CheckTaskRecord(openTask), "");

  // Empty given and family names pass while org_name is set. ContactNeedsSomeName covers the case
  // where all three are empty.
  Json companyOnly = Contact();
  companyOnly["n_family"] = "";
  companyOnly["n_given"] = "";
  EXPECT_EQ(CheckContactRecord(companyOnly), "");
}

// One refusal case: build the record with base, then set or erase key, then run check. Function
// pointers let one table cover all four checks.
struct Refusal {
  const char* what;
  std::string (*check)(const Json&);
  Json (*base)();
  const char* key;    // member to change; nullptr removes nothing
  Json value;         // discarded: remove the member
  const char* names;  // the message must name this
};

// Each case changes a single member of a record the checks otherwise accept, so the refusal can
// only come from that member. The message only has to contain names, not match a full text. Some
// cases expect a word other than the key. An end before the start must say "before". A placeholder
// uid must name recurid, because the recurid's prefix then no longer matches the uid.
TEST(RecordChecks, RefuseWhatIsMissingOrMalformedAndSayWhat) {
  // The library's discarded value never comes out of a successful parse, so it serves as the
  // marker for "erase this member" rather than "set it".
  const Json kRemove = Json::value_t::discarded;
  const Refusal cases[] = {
      {"contact without container", CheckContactRecord, Contact, "container_id", kRemove,
       "container_id"},
      {"container as text", CheckContactRecord, Contact, "container_id", "c1", "container_id"},
      {"container without id", CheckContactRecord, Contact, "container_id", Json::object(),
       "container_id"},
      {"name as number", CheckContactRecord, Contact, "n_family", 7, "n_family"},
      {"note as object", CheckContactRecord, Contact, "note", Json::object(), "note"},
      {"event without start", CheckEventRecord, Event, "dtstart", kRemove, "dtstart"},
      {"event start in ISO form", CheckEventRecord, Event, "dtstart", "2013-04-01T10:00:00",
       "dtstart"},
      {"event end in another format", CheckEventRecord, Event, "dtend", "01.04.2013 11:00",
       "dtend"},
      {"event ends before it starts", CheckEventRecord, Event, "dtend", "2013-04-01 09:59:59",
       "before"},
      {"event without summary", CheckEventRecord, Event, "summary", kRemove, "summary"},
      {"rule as number", CheckEventRecord, Event, "rrule", 1, "rrule"},
      {"rule as other text", CheckEventRecord, Event, "rrule", "FREQ=DAILY", "rrule"},
      {"rule without freq", CheckEventRecord, Event, "rrule", Json{{"interval", "1"}}, "freq"},
      {"rule with unknown freq", CheckEventRecord, Event, "rrule", Json{{"freq", "HOURLY"}},
       "freq"},
      {"rule until in another format", CheckEventRecord, Event, "rrule",
       Json{{"freq", "DAILY"}, {"until", "2013-06-30"}}, "until"},
      {"rule with bad day code", CheckEventRecord, Event, "rrule",
       Json{{"freq", "WEEKLY"}, {"byday", "MO,XX"}}, "byday"},
      {"rule month 13", CheckEventRecord, Event, "rrule", Json{{"freq", "YEARLY"}, {"bymonth", 13}},
       "bymonth"},
      {"exdate as object", CheckEventRecord, Event, "exdate", Json::object(), "exdate"},
      {"exdate entry without time", CheckEventRecord, Event, "exdate", Json::array({"2013-04-08"}),
       "exdate"},
      {"alarms as object", CheckEventRecord, Event, "alarms", Json{{"minutes_before", "15"}},
       "alarms"},
      {"alarm minutes as words", CheckEventRecord, Event, "alarms",
       Json::array({Json{{"minutes_before", "soon"}}}), "minutes_before"},
      {"custom alarm without time", CheckEventRecord, Event, "alarms",
       Json::array({Json{{"minutes_before", "custom"}}}), "alarm_time"},
      {"all-day flag as text", CheckEventRecord, Event, "is_all_day_event", "false",
       "is_all_day_event"},
      {"unknown class", CheckEventRecord, Event, "class", "SECRET", "class"},
      {"exception without uid", CheckRecurExceptionRecord, Exception, "uid", kRemove, "uid"},
      {"exception without recurid", CheckRecurExceptionRecord, Exception, "recurid", kRemove,
       "recurid"},
      {"recurid of another series", CheckRecurExceptionRecord, Exception, "recurid",
       "u-2-2013-04-15 11:00:00", "recurid"},
      {"recurid without time", CheckRecurExceptionRecord, Exception, "recurid", "u-1-2013-04-15",
       "recurid"},
      {"placeholder left in uid", CheckRecurExceptionRecord, Exception, "uid", "%%ZELMO20_UID%%",
       "recurid"},
      {"task due in another format", CheckTaskRecord, Task, "due", "05.04.2013", "due"},
      {"task percent over 100", CheckTaskRecord, Task, "percent", "125", "percent"},
      {"task without summary", CheckTaskRecord, Task, "summary", kRemove, "summary"},
      {"task completed as truth value", CheckTaskRecord, Task, "completed", true, "completed"},
  };
  for (const Refusal& c : cases) {
    Json record = c.base();
    // Erasing a member that is already absent leaves the record unchanged, so every removal case
    // relies on base having that member.
    if (c.value.is_discarded()) {
      record.erase(c.key);
    } else {
      record[c.key] = c.value;
    }
    const std::string problem = c.check(record);
    // find returns npos when the member name is absent from the message, and the streamed case
    // name and message show which refusal was silent or vague.
    EXPECT_NE(problem.find(c.names), std::string::npos) << c.what << ": " << problem;
  }
}

// The rule parts that RFC 5545 allows are taken as a real server takes them; what it forbids is
// refused with the part named.
TEST(RecordChecks, RulesAsRfc5545AllowsThem) {
  // One rule case: the JSON text of "rrule" and the word that its refusal must contain.
  struct Case {
    const char* rule;   // the "rrule" member's JSON
    const char* names;  // nullptr: accepted; otherwise the refusal names this
  };
  // The cases pin down the accepted ranges. bymonthday is a number or a comma list without spaces
  // or empty items. It must be nonzero and within ±31, and it is refused under WEEKLY. bysetpos
  // must be nonzero, 367 is refused, and it is refused when no other by-part is present. byday
  // ordinals are nonzero, may carry "+", and are refused under WEEKLY and DAILY. Under YEARLY
  // "20MO" is accepted but "54MO" is refused. An empty byday text passes. bymonth runs 1..12.
  // count must be positive and may not come with until.
  const Case cases[] = {
      {R"({"freq":"MONTHLY","bymonthday":-1,"interval":"1"})", nullptr},
      {R"({"freq":"MONTHLY","bymonthday":"28,29,30","bysetpos":-1,"interval":"1"})", nullptr},
      {R"({"freq":"MONTHLY","bymonthday":"1,-1"})", nullptr},
      {R"({"freq":"MONTHLY","byday":"FR,TH,WE,TU,MO","bysetpos":1,"interval":"1"})", nullptr},
      {R"({"freq":"MONTHLY","byday":"SA,SU","bysetpos":"-1"})", nullptr},
      {R"({"freq":"YEARLY","byday":"FR,TH,WE,TU,MO","bysetpos":1,"bymonth":5,"interval":"1"})",
       nullptr},
      {R"({"freq":"YEARLY","bymonthday":-1,"bymonth":2,"interval":"1"})", nullptr},
      {R"({"freq":"YEARLY","bymonth":"3,9","byday":"-1SU"})", nullptr},
      {R"({"freq":"MONTHLY","byday":"1MO,-1FR,+2TU"})", nullptr},
      {R"({"freq":"YEARLY","byday":"20MO"})", nullptr},
      {R"({"freq":"WEEKLY","interval":"1","byday":""})", nullptr},
      {R"({"freq":"DAILY","count":"10"})", nullptr},
      {R"({"freq":"MONTHLY","bymonthday":0})", "bymonthday"},
      {R"({"freq":"MONTHLY","bymonthday":32})", "bymonthday"},
      {R"({"freq":"MONTHLY","bymonthday":-32})", "bymonthday"},
      {R"({"freq":"MONTHLY","bymonthday":"28,,30"})", "bymonthday"},
      {R"({"freq":"MONTHLY","bymonthday":"28, 29"})", "bymonthday"},
      {R"({"freq":"MONTHLY","bymonthday":[28,29]})", "bymonthday"},
      {R"({"freq":"WEEKLY","bymonthday":3})", "bymonthday"},
      {R"({"freq":"MONTHLY","byday":"MO","bysetpos":0})", "bysetpos"},
      {R"({"freq":"MONTHLY","byday":"MO","bysetpos":367})", "bysetpos"},
      {R"({"freq":"MONTHLY","bysetpos":1})", "bysetpos"},
      {R"({"freq":"WEEKLY","byday":"2WE,MO"})", "byday"},
      {R"({"freq":"DAILY","byday":"-1FR"})", "byday"},
      {R"({"freq":"MONTHLY","byday":"0MO"})", "byday"},
      {R"({"freq":"YEARLY","byday":"54MO"})", "byday"},
      {R"({"freq":"MONTHLY","byday":"MO,"})", "byday"},
      {R"({"freq":"MONTHLY","byday":"1FR,TH,XX"})", "byday"},
      {R"({"freq":"YEARLY","bymonth":0})", "bymonth"},
      {R"({"freq":"YEARLY","bymonth":"2,13"})", "bymonth"},
      {R"({"freq":"DAILY","until":"2013-06-30 23:59:59","count":"3"})", "count"},
      {R"({"freq":"DAILY","count":"0"})", "count"},
  };
  for (const Case& c : cases) {
    Json record = Event();
    // Only rrule is swapped, so exdate and the rest of the recurring baseline stay as Event built
    // them.
    record["rrule"] = Json::parse(c.rule);
    const std::string problem = CheckEventRecord(record);
    // A null names means the rule must pass, and any message is then shown as the failure.
    if (c.names == nullptr) {
      EXPECT_EQ(problem, "") << c.rule;
    } else {
      // Every rule refusal has to carry the "rrule: " prefix, so the part inside the rule is named
      // together with the member it sits in.
      EXPECT_NE(problem.find(std::string("rrule: ")), std::string::npos)
          << c.rule << ": " << problem;
      EXPECT_NE(problem.find(c.names), std::string::npos) << c.rule << ": " << problem;
    }
  }
}

// Refused only when all three of given name, family name and company are empty. Setting any one of
// them, here the given name, is enough to pass.
TEST(RecordChecks, ContactNeedsSomeName) {
  Json record = Contact();
  record["n_family"] = "";
  record["n_given"] = "";
  record["org_name"] = "";
  EXPECT_NE(CheckContactRecord(record), "");
  record["n_given"] = "Erika";
  EXPECT_EQ(CheckContactRecord(record), "");
}

// Each non-object value, whether array, text, number or null, must make all four checks return a
// problem text.
TEST(RecordChecks, RefuseWhatIsNotAnObject) {
  for (const Json& value : {Json::array(), Json("text"), Json(3), Json(nullptr)}) {
    EXPECT_NE(CheckContactRecord(value), "") << value;
    EXPECT_NE(CheckEventRecord(value), "") << value;
    EXPECT_NE(CheckRecurExceptionRecord(value), "") << value;
    EXPECT_NE(CheckTaskRecord(value), "") << value;
  }
}

// TempFileIdOf returns the value of the "id" query parameter wherever it stands in the address. It
// returns an empty string when "id=" has no value, and no value at all when no parameter is named
// exactly "id".
TEST(PictureAddress, NamesTheTemporaryFileByItsIdParameter) {
  EXPECT_EQ(TempFileIdOf("index.php?method=Zelmobase.getImage&application=Zelmobase&location="
                         "tempFile&id=ab12&width=90&height=120&ratiomode=0&mtime=1364644800"),
            "ab12");
  EXPECT_EQ(TempFileIdOf("index.php?location=tempFile&id=ab12"), "ab12");
  // An empty id is still an id here. The saves test shows that such an address is refused when a
  // contact is saved.
  EXPECT_EQ(TempFileIdOf("index.php?id=&width=90"), "");
  // Only a parameter named exactly "id" counts.
  EXPECT_EQ(TempFileIdOf("index.php?userid=7&width=90"), std::nullopt);
  EXPECT_EQ(TempFileIdOf("http://example.invalid/picture.jpg"), std::nullopt);
}

// The duplicate key has to keep the boundary between the names, so two splits of the same letters
// differ. The display name joins given and family name with a space and falls back to org_name
// when neither name is there.
TEST(ContactNames, DuplicateKeySeparatesTheThreeNames) {
  // "Ab" + "c" and "A" + "bc" are different people.
  Json a = Json{{"n_given", "Ab"}, {"n_family", "c"}, {"org_name", ""}};
  Json b = Json{{"n_given", "A"}, {"n_family", "bc"}, {"org_name", ""}};
  EXPECT_NE(ContactDuplicateKey(a), ContactDuplicateKey(b));
  EXPECT_EQ(ContactDisplayName(a), "Ab c");
  EXPECT_EQ(ContactDisplayName(Json{{"org_name", "Beispiel GmbH"}}), "Beispiel GmbH");
}

}  // namespace
}  // namespace zelmo_standin
