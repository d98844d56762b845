#include "reader/appointment_item.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "reader/item_reading.h"
#include "reader/outlook.h"
#include "tests/reader/outlook_test_support.h"

namespace ravlen::test {
namespace {

// Opens with the closing quote of the folder name in the expected message; expected() puts the
// folder text before it.
const std::string kSecurityHint =
    "\".\r\n\r\nPlease CHECK Outlook security settings and try again!";

json Pattern(const json& members) {
  // Defaults: RecurrenceType 1 every 1 interval, no end, all masks zero and no exceptions; a case
  // names only the members it changes.
  json pattern = {{"RecurrenceType", 1},        {"Interval", 1},
                  {"NoEndDate", true},          {"PatternEndDate", Date("4501-01-01 00:00:00")},
                  {"DayOfWeekMask", 0},         {"DayOfMonth", 0},
                  {"MonthOfYear", 0},           {"Instance", 0},
                  {"Exceptions", json::array()}};
  pattern.update(members);
  return pattern;
}

// Overrides are applied after the pattern is attached, so an override could also replace
// RecurrencePattern as a whole.
json Series(const json& pattern, const json& overrides = json::object()) {
  json item = Appointment({{"IsRecurring", true}});
  item["RecurrencePattern"] = pattern;
  item.update(overrides);
  return item;
}

json ChangedOccurrence(const std::string& originalDate, const json& item) {
  // The item may be a null json when the test fills it in later, as WorkedExample does.
  return json{{"OriginalDate", Date(originalDate)}, {"Deleted", false}, {"AppointmentItem", item}};
}

json DeletedOccurrence(const std::string& originalDate) {
  return json{{"OriginalDate", Date(originalDate)}, {"Deleted", true}};
}

// The records of a text, each checked to be a valid body once wrapped.
std::vector<std::string> Records(const std::string& text) {
  // Empty lines stay in the list so a cancelled occurrence keeps its place in the count, but they
  // are not parsed.
  const std::vector<std::string> list = SplitLines(text);
  for (const std::string& entry : list) {
    if (!entry.empty()) {
      ParseBody(ValueOf(entry));
    }
  }
  return list;
}

class AppointmentTest : public OutlookTest {
 protected:
  std::string Read(const json& item) {
    // Folder item type 1, and item index 1: indexes start at 1, as the out-of-range case shows
    // with index 2 over a one-item folder.
    OpenFolders(json::array({Folder("Kalender", 1, json::array({item}))}));
    const std::string text = CheckRecordLines(ReadAppointmentItem("Kalender", 1));
    OutlookDisconnect();
    return text;
  }
  // The members of a single record, without label.
  std::string Body(const json& item) {
    // On a wrong record count the test fails but goes on, and an empty list gives an empty body
    // instead of an index out of range.
    const std::vector<std::string> records = Records(Read(item));
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? std::string() : ValueOf(records[0]);
  }
};

TEST_F(AppointmentTest, WorkedExample) {
  now_ = OleDate::FromParts({2013, 4, 1, 9, 0, 0, 0});
  // Weekly on Monday and Wednesday (mask 2 + 8) until 30 June, with the 8 April occurrence deleted
  // and the 15 April one moved to 11:00; the series record gives until as 23:59:59 of the end day,
  // byday from the highest bit down as "WE,MO", and both original dates as exdates.
  const json pattern =
      Pattern({{"RecurrenceType", 1},
               {"Interval", 1},
               {"DayOfWeekMask", 2 + 8},
               {"NoEndDate", false},
               {"PatternEndDate", Date("2013-06-30 00:00:00")},
               {"Exceptions", json::array({DeletedOccurrence("2013-04-08 10:00:00"),
                                           ChangedOccurrence("2013-04-15 10:00:00", json())})}});
  // Outlook reports the series' own EntryID and pattern for an occurrence; its record is still one
  // occurrence, without the series' rule and exdates.
  json moved = Series(pattern, {{"Subject", "Team"},
                                {"EntryID", "SERIE"},
                                {"Start", Date("2013-04-15 11:00:00")},
                                {"End", Date("2013-04-15 12:00:00")},
                                {"ReminderSet", true},
                                {"ReminderMinutesBeforeStart", 15}});
  json series = Series(pattern, {{"Subject", "Team"},
                                 {"EntryID", "SERIE"},
                                 {"Start", Date("2013-04-01 10:00:00")},
                                 {"End", Date("2013-04-01 11:00:00")},
                                 {"ReminderSet", true},
                                 {"ReminderMinutesBeforeStart", 15}});
  // The moved occurrence repeats the series' EntryID and pattern; the reader still writes it once,
  // as the second record with recurid from the placeholder and its new start.
  series["RecurrencePattern"]["Exceptions"][1]["AppointmentItem"] = moved;

  const std::string text = Read(series);
  const std::vector<std::string> records = Records(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(
      records[0],
      R"(Team (01.04.2013)="summary":"Team","dtstart":"2013-04-01 10:00:00","dtend":"2013-04-01 11:00:00","is_all_day_event":false,"class":"PUBLIC","transp":"OPAQUE","location":"","description":"","priority":"1","status_id":"","rrule":{"freq":"WEEKLY","interval":"1","until":"2013-06-30 23:59:59","byday":"WE,MO"},"exdate":["2013-04-08 10:00:00","2013-04-15 10:00:00"],"alarms":[{"minutes_before":"15"}])");
  EXPECT_EQ(
      records[1],
      R"(Team (15.04.2013)="summary":"Team","dtstart":"2013-04-15 11:00:00","dtend":"2013-04-15 12:00:00","is_all_day_event":false,"class":"PUBLIC","transp":"OPAQUE","location":"","description":"","priority":"1","status_id":"","recurid":"%%ZELMO20_UID%%-2013-04-15 11:00:00","uid":"%%ZELMO20_UID%%","exdate":"","rrule":"","rrule_until":"","alarms":[{"minutes_before":"15"}])");
  // Records are joined by CRLF with no line break after the last.
  EXPECT_EQ(text, records[0] + "\r\n" + records[1]);
}

TEST_F(AppointmentTest, SingleAppointmentMembers) {
  // Quote and backslash in Location are escaped, CRLF becomes \n, and the tab in Body becomes four
  // spaces; a single appointment ends with empty exdate, rrule and rrule_until.
  EXPECT_EQ(
      Body(Appointment({{"Location", "Raum \"A\"\\1\r\nFlur"}, {"Body", "Agenda:\tPunkt 1\n"}})),
      R"("summary":"Termin","dtstart":"2013-04-01 10:00:00","dtend":"2013-04-01 11:00:00","is_all_day_event":false,"class":"PUBLIC","transp":"OPAQUE","location":"Raum \"A\"\\1\nFlur","description":"Agenda:    Punkt 1\n","priority":"1","status_id":"","exdate":"","rrule":"","rrule_until":"")");
}

TEST_F(AppointmentTest, MemberTable) {
  struct Case {
    const char* name;
    json overrides;
    std::string part;  // must stand in the record
  };
  // All-day ends are one second before End, so 27 February to 1 March gives 28 February 23:59:59;
  // any nonzero Sensitivity gives PRIVATE; MeetingStatus 0 gives an empty status_id, 1 or 3 gives
  // 1, 7 gives 2, and 2 gives 3 when tentative but no status_id when busy; a single appointment
  // keeps its alarm even in the past.
  const Case cases[] = {
      {"all day",
       {{"AllDayEvent", true},
        {"Start", Date("2013-03-30 00:00:00")},
        {"End", Date("2013-03-31 00:00:00")}},
       R"("dtstart":"2013-03-30 00:00:00","dtend":"2013-03-30 23:59:59","is_all_day_event":true,)"},
      {"all day over a month end",
       {{"AllDayEvent", true},
        {"Start", Date("2013-02-27 00:00:00")},
        {"End", Date("2013-03-01 00:00:00")}},
       R"("dtend":"2013-02-28 23:59:59","is_all_day_event":true,)"},
      {"sensitivity 0", {{"Sensitivity", 0}}, R"("class":"PUBLIC",)"},
      {"sensitivity 1", {{"Sensitivity", 1}}, R"("class":"PRIVATE",)"},
      {"sensitivity 2", {{"Sensitivity", 2}}, R"("class":"PRIVATE",)"},
      {"sensitivity 3", {{"Sensitivity", 3}}, R"("class":"PRIVATE",)"},
      {"importance low", {{"Importance", 0}}, R"("priority":"0",)"},
      {"importance high", {{"Importance", 2}}, R"("priority":"2",)"},
      {"not a meeting, tentative",
       {{"MeetingStatus", 0}, {"BusyStatus", 1}},
       R"("priority":"1","status_id":"",)"},
      {"organised meeting",
       {{"MeetingStatus", 1}, {"BusyStatus", 1}},
       R"("priority":"1","status_id":1,)"},
      {"received meeting", {{"MeetingStatus", 3}}, R"("priority":"1","status_id":1,)"},
      {"received, cancelled",
       {{"MeetingStatus", 7}, {"BusyStatus", 1}},
       R"("priority":"1","status_id":2,)"},
      {"other status, tentative",
       {{"MeetingStatus", 2}, {"BusyStatus", 1}},
       R"("priority":"1","status_id":3,)"},
      {"other status, busy",
       {{"MeetingStatus", 2}, {"BusyStatus", 2}},
       R"("priority":"1","exdate":"",)"},
      {"reminder on a past single appointment",
       {{"ReminderSet", true},
        {"ReminderMinutesBeforeStart", 30},
        {"Start", Date("2001-01-01 10:00:00")},
        {"End", Date("2001-01-01 11:00:00")}},
       R"("rrule_until":"","alarms":[{"minutes_before":"30"}])"},
      {"subject with equals and quote", {{"Subject", "a=\"b\""}}, R"("summary":"a=\"b\"",)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = Body(Appointment(c.overrides));
    EXPECT_NE(body.find(c.part), std::string::npos) << body;
    // Whatever members are left out, the body never ends with a comma.
    EXPECT_NE(body.back(), ',');
  }
}

TEST_F(AppointmentTest, LabelFromSubjectAndStart) {
  // Both '=' and the line break in the subject become spaces, so the label holds no separator and
  // the text stays one line.
  const std::string text =
      Read(Appointment({{"Subject", "Zahn=Arzt\nTermin"}, {"Start", Date("2013-12-24 08:00:00")}}));
  EXPECT_EQ(LabelOf(text), "Zahn Arzt Termin (24.12.2013)");
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST_F(AppointmentTest, CancelledMeetingIsEmpty) {
  // A MeetingStatus of 5 gives no text at all, not even an empty record.
  EXPECT_EQ(Read(Appointment({{"MeetingStatus", 5}})), "");
}

TEST_F(AppointmentTest, RecurrenceRules) {
  struct Case {
    const char* name;
    json pattern;
    std::string rule;  // from "rrule" to its closing "},"
  };
  // Member order differs by type, as until before interval for daily and after it for weekly, and
  // the text is compared exactly. Yearly intervals of 12 or 24 become 1 or 2; day 31 and 29
  // February become bymonthday -1; day 29 or 30 lists 28 up to that day with bysetpos -1 so short
  // months take their last day; several weekdays with an instance use bysetpos; a daily pattern
  // with a mask becomes weekly; types 4 and 7 give an empty rule.
  const Case cases[] = {
      {"daily without end",
       {{"RecurrenceType", 0}, {"Interval", 1}},
       R"("rrule":{"freq":"DAILY","interval":"1"},)"},
      {"daily with end",
       {{"RecurrenceType", 0},
        {"Interval", 3},
        {"NoEndDate", false},
        {"PatternEndDate", Date("2013-05-31 10:00:00")}},
       R"("rrule":{"freq":"DAILY","until":"2013-05-31 23:59:59","interval":"3"},)"},
      {"weekly, no days",
       {{"RecurrenceType", 1}, {"Interval", 2}, {"DayOfWeekMask", 0}},
       R"("rrule":{"freq":"WEEKLY","interval":"2","byday":""},)"},
      {"weekly, Monday Wednesday Friday",
       {{"RecurrenceType", 1}, {"DayOfWeekMask", 2 + 8 + 32}},
       R"("rrule":{"freq":"WEEKLY","interval":"1","byday":"FR,WE,MO"},)"},
      {"monthly on day 15 every 2 months",
       {{"RecurrenceType", 2}, {"Interval", 2}, {"DayOfMonth", 15}},
       R"("rrule":{"freq":"MONTHLY","bymonthday":15,"interval":"2"},)"},
      {"monthly on the last Friday",
       {{"RecurrenceType", 3}, {"Instance", 5}, {"DayOfWeekMask", 32}},
       R"("rrule":{"freq":"MONTHLY","byday":"-1FR","interval":"1"},)"},
      {"monthly on the second Tuesday",
       {{"RecurrenceType", 3}, {"Instance", 2}, {"DayOfWeekMask", 4}},
       R"("rrule":{"freq":"MONTHLY","byday":"2TU","interval":"1"},)"},
      {"monthly on the second working day",
       {{"RecurrenceType", 3}, {"Instance", 2}, {"DayOfWeekMask", 62}},
       R"("rrule":{"freq":"MONTHLY","byday":"FR,TH,WE,TU,MO","bysetpos":2,"interval":"1"},)"},
      {"yearly on 24 December",
       {{"RecurrenceType", 5},
        {"Interval", 1},
        {"DayOfMonth", 24},
        {"MonthOfYear", 12},
        {"NoEndDate", false},
        {"PatternEndDate", Date("2020-12-24 00:00:00")}},
       R"("rrule":{"freq":"YEARLY","until":"2020-12-24 23:59:59","bymonthday":24,"bymonth":12,"interval":"1"},)"},
      // An Outlook that counts a yearly interval in months means years.
      {"yearly, interval 12 months",
       {{"RecurrenceType", 5}, {"Interval", 12}, {"DayOfMonth", 24}, {"MonthOfYear", 12}},
       R"("rrule":{"freq":"YEARLY","bymonthday":24,"bymonth":12,"interval":"1"},)"},
      {"yearly nth, interval 24 months",
       {{"RecurrenceType", 6},
        {"Interval", 24},
        {"Instance", 1},
        {"DayOfWeekMask", 2},
        {"MonthOfYear", 5}},
       R"("rrule":{"freq":"YEARLY","byday":"1MO","bymonth":5,"interval":"2"},)"},
      {"yearly every 2 years",
       {{"RecurrenceType", 5}, {"Interval", 2}, {"DayOfMonth", 1}, {"MonthOfYear", 1}},
       R"("rrule":{"freq":"YEARLY","bymonthday":1,"bymonth":1,"interval":"2"},)"},
      {"yearly on 31 January keeps its day",
       {{"RecurrenceType", 5}, {"Interval", 1}, {"DayOfMonth", 31}, {"MonthOfYear", 1}},
       R"("rrule":{"freq":"YEARLY","bymonthday":31,"bymonth":1,"interval":"1"},)"},
      // Outlook puts a day that a month lacks on its last day.
      {"yearly on 29 February",
       {{"RecurrenceType", 5}, {"Interval", 1}, {"DayOfMonth", 29}, {"MonthOfYear", 2}},
       R"("rrule":{"freq":"YEARLY","bymonthday":-1,"bymonth":2,"interval":"1"},)"},
      {"monthly on day 31",
       {{"RecurrenceType", 2}, {"Interval", 1}, {"DayOfMonth", 31}},
       R"("rrule":{"freq":"MONTHLY","bymonthday":-1,"interval":"1"},)"},
      {"monthly on day 30",
       {{"RecurrenceType", 2}, {"Interval", 1}, {"DayOfMonth", 30}},
       R"("rrule":{"freq":"MONTHLY","bymonthday":"28,29,30","bysetpos":-1,"interval":"1"},)"},
      {"monthly on day 29",
       {{"RecurrenceType", 2}, {"Interval", 3}, {"DayOfMonth", 29}},
       R"("rrule":{"freq":"MONTHLY","bymonthday":"28,29","bysetpos":-1,"interval":"3"},)"},
      {"monthly on day 28",
       {{"RecurrenceType", 2}, {"Interval", 1}, {"DayOfMonth", 28}},
       R"("rrule":{"freq":"MONTHLY","bymonthday":28,"interval":"1"},)"},
      // "The n-th of several days" counts them together.
      {"monthly on the last weekend day",
       {{"RecurrenceType", 3}, {"Instance", 5}, {"DayOfWeekMask", 65}},
       R"("rrule":{"freq":"MONTHLY","byday":"SA,SU","bysetpos":-1,"interval":"1"},)"},
      {"yearly on the first weekday of May",
       {{"RecurrenceType", 6}, {"Instance", 1}, {"DayOfWeekMask", 62}, {"MonthOfYear", 5}},
       R"("rrule":{"freq":"YEARLY","byday":"FR,TH,WE,TU,MO","bysetpos":1,"bymonth":5,"interval":"1"},)"},
      // The daily form of "every weekday" is the weekly rule over its days.
      {"daily on weekdays",
       {{"RecurrenceType", 0},
        {"Interval", 1},
        {"DayOfWeekMask", 62},
        {"NoEndDate", false},
        {"PatternEndDate", Date("2013-05-31 00:00:00")}},
       R"("rrule":{"freq":"WEEKLY","interval":"1","until":"2013-05-31 23:59:59","byday":"FR,TH,WE,TU,MO"},)"},
      {"yearly on the fourth Thursday of November",
       {{"RecurrenceType", 6}, {"Instance", 4}, {"DayOfWeekMask", 16}, {"MonthOfYear", 11}},
       R"("rrule":{"freq":"YEARLY","byday":"4TH","bymonth":11,"interval":"1"},)"},
      {"type 4", {{"RecurrenceType", 4}}, R"("rrule":{},)"},
      {"type 7", {{"RecurrenceType", 7}}, R"("rrule":{},)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = Body(Series(Pattern(c.pattern)));
    // No exceptions: no exdate member, and no rrule_until either; the rule is the last member.
    const auto status = body.find(R"("status_id":"",)");
    ASSERT_NE(status, std::string::npos) << body;
    // The appended comma makes the tail end the way each case's text ends, so the rule must be the
    // last member.
    EXPECT_EQ(body.substr(status) + ",", R"("status_id":"",)" + c.rule);
  }
}

TEST_F(AppointmentTest, DayMaskCodes) {
  // Bit values from these cases: 1 SU, 2 MO, 4 TU, 8 WE, 16 TH, 32 FR, 64 SA, listed from the
  // highest bit down; 42 is 2 + 8 + 32 and gives "FR,WE,MO", and a negative mask gives an empty
  // text.
  const std::pair<std::int32_t, std::string> cases[] = {
      {0, ""},
      {1, "SU"},
      {2, "MO"},
      {42, "FR,WE,MO"},
      {62, "FR,TH,WE,TU,MO"},
      {65, "SA,SU"},
      {127, "SA,FR,TH,WE,TU,MO,SU"},
      {-3, ""},
  };
  for (const auto& [mask, text] : cases) {
    EXPECT_EQ(DayMaskText(mask), text) << mask;
  }
}

TEST_F(AppointmentTest, ExdateTakesOriginalDateAndTheItemsTime) {
  // Each exdate takes the day of its OriginalDate and the time of the series' Start, so both
  // 07:30:00 and 00:00:00 become 10:15:30.
  const std::string body = Body(
      Series(Pattern({{"RecurrenceType", 0},
                      {"Exceptions", json::array({DeletedOccurrence("2013-04-03 07:30:00"),
                                                  DeletedOccurrence("2013-04-05 00:00:00")})}}),
             {{"Start", Date("2013-04-01 10:15:30")}, {"End", Date("2013-04-01 11:00:00")}}));
  EXPECT_NE(
      body.find(
          R"("rrule":{"freq":"DAILY","interval":"1"},"exdate":["2013-04-03 10:15:30","2013-04-05 10:15:30"])"),
      std::string::npos)
      << body;
}

TEST_F(AppointmentTest, AlarmRule) {
  // The clock is 30 June 12:00: a series keeps its alarm when its pattern ends at or after this
  // instant or has no end, loses it when it ended one second earlier, and never has one without
  // ReminderSet.
  now_ = OleDate::FromParts({2013, 6, 30, 12, 0, 0, 0});
  struct Case {
    const char* name;
    json pattern;
    bool reminder;
    bool alarm;
  };
  const Case cases[] = {
      {"series ended before now",
       {{"NoEndDate", false}, {"PatternEndDate", Date("2013-06-30 11:59:59")}},
       true,
       false},
      {"series ends exactly now",
       {{"NoEndDate", false}, {"PatternEndDate", Date("2013-06-30 12:00:00")}},
       true,
       true},
      {"series ends later",
       {{"NoEndDate", false}, {"PatternEndDate", Date("2013-07-01 00:00:00")}},
       true,
       true},
      {"series without end", {{"NoEndDate", true}}, true, true},
      {"no reminder", {{"NoEndDate", true}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = Body(Series(
        Pattern(c.pattern), {{"ReminderSet", c.reminder}, {"ReminderMinutesBeforeStart", 15}}));
    const std::string alarm = R"(,"alarms":[{"minutes_before":"15"}])";
    // Checked twice: the alarm is the last member when expected, and "alarms" appears nowhere
    // otherwise.
    EXPECT_EQ(body.size() > alarm.size() && body.substr(body.size() - alarm.size()) == alarm,
              c.alarm)
        << body;
    EXPECT_EQ(body.find("alarms") != std::string::npos, c.alarm);
  }
}

TEST_F(AppointmentTest, ChangedAndDeletedOccurrences) {
  // The changed occurrence keeps its own Sensitivity and MeetingStatus, which show as PRIVATE and
  // status_id 1 in its record.
  const json occurrence = Appointment({{"Subject", "Verschoben"},
                                       {"Start", Date("2013-04-03 14:00:00")},
                                       {"End", Date("2013-04-03 15:00:00")},
                                       {"Sensitivity", 2},
                                       {"MeetingStatus", 1}});
  const std::string text = Read(Series(Pattern(
      {{"RecurrenceType", 0},
       {"Exceptions", json::array({DeletedOccurrence("2013-04-02 10:00:00"),
                                   ChangedOccurrence("2013-04-03 10:00:00", occurrence)})}})));
  const std::vector<std::string> records = Records(text);
  ASSERT_EQ(records.size(), 2u);
  // The series record carries no placeholder; only occurrence records do. Its exdate lists the
  // deleted and the changed original dates alike.
  EXPECT_EQ(records[0].find("%%ZELMO20_UID%%"), std::string::npos);
  EXPECT_NE(records[0].find(R"("exdate":["2013-04-02 10:00:00","2013-04-03 10:00:00"])"),
            std::string::npos);
  EXPECT_EQ(
      records[1],
      R"(Verschoben (03.04.2013)="summary":"Verschoben","dtstart":"2013-04-03 14:00:00","dtend":"2013-04-03 15:00:00","is_all_day_event":false,"class":"PRIVATE","transp":"OPAQUE","location":"","description":"","priority":"1","status_id":1,"recurid":"%%ZELMO20_UID%%-2013-04-03 14:00:00","uid":"%%ZELMO20_UID%%","exdate":"","rrule":"","rrule_until":"")");
}

TEST_F(AppointmentTest, CancelledOccurrences) {
  // Kept occurrences move to 11:00 but keep 10:00 as their original date.
  const auto cancelled = [](const std::string& day) {
    return ChangedOccurrence(
        day + " 10:00:00", Appointment({{"Start", Date(day + " 10:00:00")}, {"MeetingStatus", 5}}));
  };
  const auto kept = [](const std::string& day) {
    return ChangedOccurrence(day + " 10:00:00", Appointment({{"Start", Date(day + " 11:00:00")}}));
  };
  const std::string text = Read(Series(
      Pattern({{"RecurrenceType", 0},
               {"Exceptions", json::array({kept("2013-04-02"), cancelled("2013-04-03"),
                                           kept("2013-04-04"), cancelled("2013-04-05")})}})));
  const std::vector<std::string> records = Records(text);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(LabelOf(records[1]), "Termin (02.04.2013)");
  // A cancelled occurrence: an empty line (its name is for the box and the log).
  EXPECT_EQ(records[2], "");
  // The cancelled last occurrence leaves no entry behind the kept one.
  EXPECT_EQ(LabelOf(records[3]), "Termin (04.04.2013)");
  // Every occurrence, cancelled or not, stays in the exdate list.
  EXPECT_NE(records[0].find(R"(,"2013-04-05 10:00:00"])"), std::string::npos);
}

// An occurrence that reports an EntryID of its own and the series' pattern again would be
// expanded inside itself again and again; its records come once, from the series.
TEST_F(AppointmentTest, OccurrencesWithDifferingEntryIdsAreExpandedOnce) {
  // Five nested levels: each series L1 to L5 has a moved occurrence with its own EntryID and, on
  // 20 April, the next deeper series as a changed occurrence. After the loop inner is L1, starting
  // 2 April; the expected three records are L1, its moved occurrence at 12:00, and L2 as one
  // occurrence at its own start, 3 April 10:00, whose own exceptions are not expanded.
  json inner = Series(Pattern({{"RecurrenceType", 0}}));
  for (int level = 5; level >= 1; --level) {
    const std::string day = "2013-04-0" + std::to_string(level + 1);
    json pattern =
        Pattern({{"RecurrenceType", 0},
                 {"Exceptions",
                  json::array({ChangedOccurrence(day + " 10:00:00",
                                                 Series(Pattern({{"RecurrenceType", 0}}),
                                                        {{"EntryID", "E" + std::to_string(level)},
                                                         {"Start", Date(day + " 12:00:00")},
                                                         {"End", Date(day + " 13:00:00")}})),
                               ChangedOccurrence("2013-04-20 10:00:00", inner)})}});
    inner = Series(pattern, {{"EntryID", "L" + std::to_string(level)},
                             {"Start", Date(day + " 10:00:00")},
                             {"End", Date(day + " 11:00:00")}});
  }
  const std::vector<std::string> records = Records(Read(inner));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(LabelOf(records[0]), "Termin (02.04.2013)");
  EXPECT_EQ(LabelOf(records[1]), "Termin (02.04.2013)");
  EXPECT_NE(records[1].find(R"("dtstart":"2013-04-02 12:00:00")"), std::string::npos);
  EXPECT_NE(records[2].find(R"("dtstart":"2013-04-03 10:00:00")"), std::string::npos);
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_NE(records[i].find("\"uid\":\"%%ZELMO20_UID%%\""), std::string::npos);
    // An occurrence is one occurrence, whatever pattern it reports.
    EXPECT_NE(records[i].find(R"("exdate":"","rrule":"","rrule_until":"")"), std::string::npos)
        << records[i];
  }
}

TEST_F(AppointmentTest, AutomationErrorsBecomeTheReadingMessage) {
  const json denied = {{"$error", "Zugriff verweigert"}};
  // The message that tells what to check, then Outlook's own.
  const auto expected = [](const std::string& folder, const std::string& cause) {
    return "Exception: Error by reading property from contact item in folder \"" + folder +
           kSecurityHint + "\r\n\r\n" + cause;
  };
  struct Case {
    const char* name;
    json item;
    const char* cause;
  };
  // Removing Body gives a property that the item does not have.
  json missingBody = Appointment();
  missingBody.erase("Body");
  // Refusals inside the pattern or inside an occurrence are reported the same way as those on the
  // item itself.
  const Case cases[] = {
      {"location refused", Appointment({{"Location", denied}}), "Zugriff verweigert"},
      {"reminder refused",
       Appointment({{"ReminderSet", true}, {"ReminderMinutesBeforeStart", denied}}),
       "Zugriff verweigert"},
      {"missing property", missingBody, "Unknown name."},
      {"pattern refused", Series(Pattern({{"Interval", denied}})), "Zugriff verweigert"},
      {"occurrence refused",
       Series(Pattern(
           {{"Exceptions", json::array({ChangedOccurrence("2013-04-02 10:00:00",
                                                          Appointment({{"Subject", denied}}))})}})),
       "Zugriff verweigert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFolders(json::array({Folder("Kalender", 1, json::array({c.item}))}));
    EXPECT_EQ(ErrorOf([&] { ReadAppointmentItem("Kalender", 1); }), expected("Kalender", c.cause));
    OutlookDisconnect();
  }
  OpenFolders(json::array({Folder("Kalender", 1, json::array({Appointment()}))}));
  EXPECT_EQ(ErrorOf([&] { ReadAppointmentItem("Kalender", 2); }),
            expected("Kalender", "Index 2 is out of range: the collection holds 1 element."));
  EXPECT_EQ(ErrorOf([&] { ReadAppointmentItem("Kalendär", 1); }),
            expected("Kalendär", "No folder named \"Kalendär\" in \"Persönliche Ordner\"."));
}

TEST_F(AppointmentTest, ConversionErrorsPassUnchanged) {
  OpenFolders(
      json::array({Folder("Kalender", 1, json::array({Appointment({{"Importance", "hoch"}})}))}));
  // A value of the wrong type for Importance passes through as EConvertError instead of the
  // reading message; rfind at position 0 checks the prefix.
  EXPECT_EQ(ErrorOf([&] { ReadAppointmentItem("Kalender", 1); }).rfind("EConvertError: ", 0), 0u);
}

// Each entry says where it came from: the series its EntryID and store, each changed occurrence
// its series and the date it was moved from; a cancelled occurrence between them is an empty
// entry, a deleted one gives none.
TEST_F(AppointmentTest, ChangedOccurrencesNameTheirSeries) {
  // Each moved occurrence has its own EntryID, yet its entry names the series and leaves its own
  // item identity empty.
  const auto moved = [](const std::string& day, int meetingStatus) {
    return ChangedOccurrence(day + " 10:00:00", Appointment({{"EntryID", "OWN-" + day},
                                                             {"Start", Date(day + " 14:00:00")},
                                                             {"End", Date(day + " 15:00:00")},
                                                             {"MeetingStatus", meetingStatus}}));
  };
  // Expected entries: the series, the 2 April occurrence, an empty entry for the cancelled 4 April
  // one and the 5 April occurrence; the deleted 3 April occurrence gives none.
  OpenFolders(json::array({Folder(
      "Kalender", 1,
      json::array(
          {Series(Pattern({{"RecurrenceType", 0},
                           {"Exceptions",
                            json::array({moved("2013-04-02", 0),
                                         DeletedOccurrence("2013-04-03 10:00:00"),
                                         moved("2013-04-04", 5), moved("2013-04-05", 0)})}}),
                  {{"EntryID", "SERIE-1"}}),
           Appointment({{"EntryID", "EINZELN"}})}))}));
  // Series identity pairs the selected store's id with the EntryID, so the store id must be known
  // after Open.
  const ItemIdentity series{Session().SelectedStoreId(), "SERIE-1"};
  ASSERT_FALSE(series.storeId.empty());
  const TItemList entries = ReadAppointmentEntries("Kalender", 1);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, ItemKind::Event);
  EXPECT_EQ(entries[0].item, series);
  EXPECT_EQ(entries[0].series, ItemIdentity{});
  EXPECT_FALSE(entries[0].record.Has(RecordSlot::SeriesUid));
  for (const std::size_t i : {1u, 3u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].kind, ItemKind::ChangedOccurrence);
    EXPECT_EQ(entries[i].series, series);
    EXPECT_EQ(entries[i].item, ItemIdentity{});
    EXPECT_TRUE(entries[i].record.Has(RecordSlot::SeriesUid));
  }
  // originalDate is the date moved from, not the new 14:00 start.
  EXPECT_EQ(entries[1].originalDate, "2013-04-02 10:00:00");
  EXPECT_EQ(entries[3].originalDate, "2013-04-05 10:00:00");
  EXPECT_TRUE(entries[2].IsEmpty());
  EXPECT_EQ(entries[2].kind, ItemKind::Empty);
  EXPECT_EQ(entries[2].name, "Termin (04.04.2013)");
  // The slot renders as the placeholder, and with the uid once the run knows it.
  SlotValues uid;
  uid.seriesUid = "u-7";
  const std::string filled = entries[3].record.Render(uid);
  EXPECT_NE(filled.find(R"("recurid":"u-7-2013-04-05 14:00:00","uid":"u-7",)"), std::string::npos)
      << filled;
  // FormatEntry keeps the placeholder; the uid appears only when the record is rendered with slot
  // values.
  EXPECT_EQ(FormatEntry(entries[3]).find("u-7"), std::string::npos);

  // Item 2 is the single appointment, identified by its own EntryID in the same store.
  const TItemList single = ReadAppointmentEntries("Kalender", 2);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].item, (ItemIdentity{series.storeId, "EINZELN"}));
}

// A subject that holds the placeholder's text is the user's text, not a slot.
TEST_F(AppointmentTest, PlaceholderTextInASubjectIsNoSlot) {
  OpenFolders(json::array({Folder(
      "Kalender", 1, json::array({Appointment({{"Subject", "Vorlage %%ZELMO20_UID%%"}})}))}));
  const TItemList entries = ReadAppointmentEntries("Kalender", 1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, ItemKind::Event);
  EXPECT_FALSE(entries[0].record.Has(RecordSlot::SeriesUid));
  SlotValues uid;
  uid.seriesUid = "u-7";
  // Rendering with and without a uid gives the same text, so the subject's placeholder text is
  // never replaced.
  EXPECT_EQ(entries[0].record.Render(uid), entries[0].record.Render());
}

}  // namespace
}  // namespace ravlen::test
