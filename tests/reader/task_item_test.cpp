/*
 * Tests that ReadTaskItem turns one fake Outlook task into a single-line entry of the form
 * label=value, where the label holds the subject and start date and the value is a run of JSON
 * members. The TaskTest fixture opens a folder "Aufgaben" that holds only the given task, reads
 * item 1 and disconnects. It then checks that the text has no line break and that its value parses
 * as a body. Each test compares the whole entry, the tail of its value or its label. The error
 * test builds its own folder so it can check which failures get the security hint wrapped around
 * them.
 */
#include "reader/task_item.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/regional_settings.h"
#include "reader/outlook.h"
#include "tests/reader/outlook_test_support.h"

namespace ravlen::test {
namespace {

// Starts with the quote that closes the folder name, so each expected message is built as prefix,
// folder name, this hint, then the underlying error.
const std::string kSecurityHint =
    "\".\r\n\r\nPlease CHECK Outlook security settings and try again!";

class TaskTest : public OutlookTest {
 protected:
  // Every read passes through the line-break check and ParseBody, so each test also proves that
  // the entry stays on one line and that its value is well formed.
  std::string Read(const json& task) {
    OpenFolders(json::array({Folder("Aufgaben", 3, json::array({task}))}));
    const std::string text = ReadTaskItem("Aufgaben", 1);
    OutlookDisconnect();
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    ParseBody(ValueOf(text));
    return text;
  }
  // Keeps only the part after the label, for tests that check members.
  std::string Body(const json& task) { return ValueOf(Read(task)); }
};

TEST_F(TaskTest, WorkedExample) {
  // Status 1 becomes status_id 6 and Sensitivity 0 becomes "PUBLIC". The start date appears only
  // in the label, as 02.04.2013. Percent and priority are written as quoted strings, and a set
  // reminder adds one alarm with minutes_before "custom".
  EXPECT_EQ(
      Read(Task({{"Subject", "Report"},
                 {"StartDate", Date("2013-04-02 00:00:00")},
                 {"DueDate", Date("2013-04-05 00:00:00")},
                 {"Sensitivity", 0},
                 {"Body", ""},
                 {"PercentComplete", 25},
                 {"Importance", 2},
                 {"ReminderSet", true},
                 {"ReminderTime", Date("2013-04-05 09:00:00")},
                 {"Status", 1},
                 {"Complete", false}})),
      R"(Report (02.04.2013)="summary":"Report","due":"2013-04-05 00:00:00","class":"PUBLIC","description":"","percent":"25","priority":"2","alarms":[{"alarm_time":"2013-04-05 09:00:00","minutes_before":"custom"}],"status_id":6)");
}

TEST_F(TaskTest, DueLimit) {
  // Due dates from 2099-12-31 23:59:59.999 on become null. One millisecond earlier, at .998, the
  // date is kept with its milliseconds cut off, so the limit lies between those two values.
  const std::pair<std::string, std::string> cases[] = {
      {"4501-01-01 00:00:00", R"("due":null,)"},
      {"2100-01-01 00:00:00", R"("due":null,)"},
      {"2099-12-31 23:59:59.999", R"("due":null,)"},
      {"2099-12-31 23:59:59.998", R"("due":"2099-12-31 23:59:59",)"},
      {"2099-12-31 12:00:00", R"("due":"2099-12-31 12:00:00",)"},
      {"1999-02-03 04:05:06", R"("due":"1999-02-03 04:05:06",)"},
  };
  for (const auto& [due, member] : cases) {
    SCOPED_TRACE(due);
    // Task fills the subject with "Aufgabe" when it is not overridden, so due must follow summary
    // directly.
    EXPECT_NE(Body(Task({{"DueDate", Date(due)}})).find(R"("summary":"Aufgabe",)" + member),
              std::string::npos);
  }
}

TEST_F(TaskTest, MemberTable) {
  struct Case {
    const char* name;
    json overrides;
    std::string tail;  // the record's last members
  };
  // Status 0 gives 2, 1 gives 6, and both 3 and 4 give 8. Status 2 without Complete writes no
  // status_id. Complete writes completed and status_id 4 whatever the Status. Sensitivity 1 and 3
  // both give PRIVATE.
  const Case cases[] = {
      {"not started", {{"Status", 0}}, R"("priority":"1","status_id":2)"},
      {"in progress", {{"Status", 1}}, R"("priority":"1","status_id":6)"},
      {"waiting", {{"Status", 3}}, R"("priority":"1","status_id":8)"},
      {"deferred", {{"Status", 4}}, R"("priority":"1","status_id":8)"},
      {"complete status without Complete", {{"Status", 2}}, R"("percent":"0","priority":"1")"},
      {"complete status with reminder",
       {{"Status", 2}, {"ReminderSet", true}, {"ReminderTime", Date("2013-04-05 09:30:00")}},
       R"("priority":"1","alarms":[{"alarm_time":"2013-04-05 09:30:00","minutes_before":"custom"}])"},
      {"completed, whatever its status",
       {{"Complete", true}, {"Status", 1}, {"DateCompleted", Date("2013-04-06 17:45:00")}},
       R"("priority":"1","completed":"2013-04-06 17:45:00","status_id":4)"},
      {"private",
       {{"Sensitivity", 1}, {"Status", 2}},
       R"("class":"PRIVATE","description":"","percent":"0","priority":"1")"},
      {"confidential",
       {{"Sensitivity", 3}, {"Status", 2}},
       R"("class":"PRIVATE","description":"","percent":"0","priority":"1")"},
      {"body and numbers",
       {{"Body", "a\r\nb\t\"c\""}, {"PercentComplete", 100}, {"Importance", 0}, {"Status", 2}},
       R"("description":"a\nb    \"c\"","percent":"100","priority":"0")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = Body(Task(c.overrides));
    // Stops the case before substr, which would throw if the body were shorter than the tail.
    ASSERT_GE(body.size(), c.tail.size());
    EXPECT_EQ(body.substr(body.size() - c.tail.size()), c.tail);
  }
}

TEST_F(TaskTest, Label) {
  // The '=' in the subject becomes a blank so the label cannot be split early. A start in year
  // 4501 still shows in the label, while due dates past 2099 become null.
  EXPECT_EQ(LabelOf(Read(Task({{"Subject", "a=b"}, {"StartDate", Date("4501-01-01 00:00:00")}}))),
            "a b (01.01.4501)");
  // With d/m/yy, 2 April 2013 is written as 2/4/13, without padding.
  UseRegionalSettings(RegionalSettings{"d/m/yy", ":"});
  EXPECT_EQ(LabelOf(Read(Task({{"StartDate", Date("2013-04-02 08:00:00")}}))), "Aufgabe (2/4/13)");
}

TEST_F(TaskTest, OnlyTheItemFetchIsTranslated) {
  const json denied = {{"$error", "Zugriff verweigert"}};
  // The first task fails when its Subject is fetched, and the second has a DueDate that is no
  // date.
  OpenFolders(json::array(
      {Folder("Aufgaben", 3,
              json::array({Task({{"Subject", denied}}), Task({{"DueDate", "irgendwann"}})}))}));
  // The fetch's message tells what to check, then gives Outlook's own.
  EXPECT_EQ(ErrorOf([&] { ReadTaskItem("Aufgaben", 3); }),
            "Exception: Error by reading property from contact item in folder \"Aufgaben" +
                kSecurityHint +
                "\r\n\r\nIndex 3 is out of range: the collection holds 2 elements.");
  // An unknown folder goes through the same wrapping.
  EXPECT_EQ(ErrorOf([&] { ReadTaskItem("Ablage", 1); }),
            "Exception: Error by reading property from contact item in folder \"Ablage" +
                kSecurityHint + "\r\n\r\nNo folder named \"Ablage\" in \"Persönliche Ordner\".");
  // Errors from reading a property after the fetch pass through untranslated.
  EXPECT_EQ(ErrorOf([&] { ReadTaskItem("Aufgaben", 1); }), "EOleException: Zugriff verweigert");
  EXPECT_EQ(ErrorOf([&] { ReadTaskItem("Aufgaben", 2); }).rfind("EConvertError: ", 0), 0u);
}

}  // namespace
}  // namespace ravlen::test
