#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/errors.h"
#include "reader/contact_item.h"
#include "reader/item_reading.h"
#include "reader/outlook.h"
#include "tests/reader/outlook_test_support.h"

namespace ravlen::test {
namespace {

// The tail of the error text for a failed appointment property. It begins by closing the quote
// that opens before the folder name, so a test appends it directly after that name.
const std::string kSecurityHint =
    "\".\r\n\r\nPlease CHECK Outlook security settings and try again!";

// Extends the fixture with helpers that read only the fixture's own state: progress_, the
// served-call counter and the opened session.
class ReadFolderTest : public OutlookTest {
 protected:
  // Every record entry must reach the server as valid JSON.
  static void CheckRecords(const TItemList& list) {
    // Only entries whose value starts with a quote are records. Picture paths and the empty
    // entries left by cancelled occurrences are skipped, because they are not JSON members.
    for (const ItemEntry& entry : list) {
      const std::string value = ValueOf(entry);
      if (!value.empty() && value.front() == '"') {
        ParseBody(value);
      }
    }
  }

  // The calls that reading the folder takes when it holds this many copies of its first item.
  std::uint64_t CallsToRead(const json& folder, int copies) {
    // The copy keeps the folder's name and kind, and `copies` duplicates of its first item replace
    // its item list. A folder with no items would fail at folder["items"][0].
    json copy = folder;
    copy["items"] = json::array();
    for (int i = 0; i < copies; ++i) {
      copy["items"].push_back(folder["items"][0]);
    }
    // An Inbox of kind 0 comes first, so the folder under test is not the store's only folder.
    // Every call opens a new session, which is why the caller's earlier reads cannot leak into the
    // count.
    OpenFolders(json::array({Folder("Posteingang", 0), copy}));
    TItemList list;
    // Progress and counter are reset after Open, so connecting and selecting the store are
    // excluded and only the read itself is counted.
    progress_ = RecordingProgress();
    ServedCalls().Reset();
    EXPECT_TRUE(ReadFolder(copy["name"], list));
    const std::uint64_t calls = ServedCalls().Calls();
    EXPECT_TRUE(progress_.errors.empty());
    // Disconnecting ends this session before the next CallsToRead or read serves another one.
    OutlookDisconnect();
    return calls;
  }

  // Gives the position of the first matching event, or -1 when the progress never received it.
  // Tests compare these positions to check order.
  std::ptrdiff_t IndexOfEvent(const std::string& event) {
    const auto it = std::find(progress_.events.begin(), progress_.events.end(), event);
    return it == progress_.events.end() ? -1 : it - progress_.events.begin();
  }
};

// Reading a folder with no items still sets the bar to 0 of 0 and shows the security prompt and
// the final status, but it never steps.
TEST_F(ReadFolderTest, EmptyFolder) {
  OpenFolders(json::array({Folder("Aufgaben", 3)}));
  TItemList list;
  EXPECT_TRUE(ReadFolder("Aufgaben", list));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(progress_.errors.empty());
  EXPECT_EQ(progress_.position, 0);
  EXPECT_EQ(progress_.maximum, 0);
  EXPECT_EQ(progress_.steps, 0);
  EXPECT_EQ(progress_.status, "Daten aus Outlook erfolgreich gelesen...");
  EXPECT_NE(IndexOfEvent("status:Einträge lesen - bitte Sicherheitsabfrage bestätigen!"), -1);
}

// Each item yields "status:Lese" with its label, then "step", then "repaint". The '=' in "Zwei=2"
// shows as a space in the label.
TEST_F(ReadFolderTest, ProgressAndStatusPerItem) {
  OpenFolders(json::array({Folder(
      "Aufgaben", 3, json::array({Task({{"Subject", "Eins"}}), Task({{"Subject", "Zwei=2"}})}))}));
  TItemList list;
  ASSERT_TRUE(ReadFolder("Aufgaben", list));
  ASSERT_EQ(list.size(), 2u);
  CheckRecords(list);
  const std::vector<std::string> expected = {
      "pos:0",
      "max:2",
      "status:Einträge lesen - bitte Sicherheitsabfrage bestätigen!",
      "repaint",
      "status:Lese \"Eins (02.04.2013)\"",
      "step",
      "repaint",
      "status:Lese \"Zwei 2 (02.04.2013)\"",
      "step",
      "repaint",
      "status:Daten aus Outlook erfolgreich gelesen...",
  };
  // The whole sequence is compared, so every extra, missing or reordered progress call fails the
  // test.
  EXPECT_EQ(progress_.events, expected);
}

// Reading a contact takes many calls: the window is repainted once more in the middle of each
// contact, so that it keeps showing its state meanwhile.
TEST_F(ReadFolderTest, ContactRepaintsWhileItIsRead) {
  // Unlike task and appointment labels, a contact's label has no date.
  OpenFolders(json::array({Folder("Kontakte", 2, json::array({Contact({{"Subject", "Eins"}})}))}));
  TItemList list;
  ASSERT_TRUE(ReadFolder("Kontakte", list));
  const std::vector<std::string> expected = {
      "pos:0",   "max:1",   "status:Einträge lesen - bitte Sicherheitsabfrage bestätigen!",
      "repaint", "repaint", "status:Lese \"Eins\"",
      "step",    "repaint", "status:Daten aus Outlook erfolgreich gelesen...",
  };
  EXPECT_EQ(progress_.events, expected);
}

// Entries already in the list stay in front and untouched. New entries are appended after them.
TEST_F(ReadFolderTest, ReadsBehindWhatTheListHolds) {
  OpenFolders(json::array({Folder("Aufgaben", 3, json::array({Task()}))}));
  TItemList list = EntriesOf({"alt=\"x\":1"});
  ASSERT_TRUE(ReadFolder("Aufgaben", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(FormatEntry(list[0]), "alt=\"x\":1");
  EXPECT_EQ(LabelOf(list[1]), "Aufgabe (02.04.2013)");
}

TEST_F(ReadFolderTest, FailingItemAmongGoodOnes) {
  const json denied = {{"$error", "Zugriff verweigert"}};
  OpenFolders(json::array(
      {Folder("Kalender", 1,
              json::array({Appointment({{"Subject", "Eins"}}), Appointment({{"Location", denied}}),
                           Appointment({{"Subject", "Drei"}})})),
       Folder("Aufgaben", 3,
              json::array({Task({{"Subject", "Eins"}}), Task({{"Subject", denied}}),
                           Task({{"PercentComplete", "viel"}}), Task({{"Subject", "Vier"}})}))}));

  // Appointment 2 fails at Location, so only items 1 and 3 give entries, in folder order.
  TItemList calendar;
  ASSERT_TRUE(ReadFolder("Kalender", calendar));
  ASSERT_EQ(calendar.size(), 2u);
  CheckRecords(calendar);
  EXPECT_EQ(LabelOf(calendar[0]), "Eins (01.04.2013)");
  EXPECT_EQ(LabelOf(calendar[1]), "Drei (01.04.2013)");
  ASSERT_EQ(progress_.errors.size(), 1u);
  // "Zeile N" is the 1-based index of the failing item in the folder. The denied text comes after
  // the hint.
  EXPECT_EQ(progress_.errors[0],
            "Zeile 2, Fehler Exception: Error by reading property from contact item in folder "
            "\"Kalender" +
                kSecurityHint + "\r\n\r\nZugriff verweigert");
  // The bar advances after every item once the list holds an entry, the failed one included.
  EXPECT_EQ(progress_.steps, 3);

  // The progress is cleared so that the task folder's errors are counted on their own.
  progress_ = RecordingProgress();
  TItemList tasks;
  ASSERT_TRUE(ReadFolder("Aufgaben", tasks));
  ASSERT_EQ(tasks.size(), 2u);
  CheckRecords(tasks);
  // Of the four tasks, items 2 and 3 fail, so tasks[1] comes from the fourth.
  EXPECT_EQ(LabelOf(tasks[1]), "Vier (02.04.2013)");
  ASSERT_EQ(progress_.errors.size(), 2u);
  // Task properties are read untranslated: the automation layer's own errors.
  EXPECT_EQ(progress_.errors[0], "Zeile 2, Fehler EOleException: Zugriff verweigert");
  // rfind(prefix, 0) == 0 checks only the start, because the conversion's own message follows it.
  EXPECT_EQ(progress_.errors[1].rfind("Zeile 3, Fehler EConvertError: ", 0), 0u)
      << progress_.errors[1];
}

// Three contacts fail at different properties before one succeeds. This pins the bar's rule: no
// step is taken while the list is still empty.
TEST_F(ReadFolderTest, FirstThreeFailFourthSucceeds) {
  const json denied = {{"$error", "Zugriff verweigert"}};
  OpenFolders(json::array(
      {Folder("Kontakte", 2,
              json::array({Contact({{"Subject", denied}}), Contact({{"Body", denied}}),
                           Contact({{"Birthday", denied}}), Contact({{"Subject", "Vier"}})}))}));
  TItemList list;
  ASSERT_TRUE(ReadFolder("Kontakte", list));
  ASSERT_EQ(list.size(), 1u);
  CheckRecords(list);
  EXPECT_EQ(LabelOf(list[0]), "Vier");
  const std::vector<std::string> expectedErrors = {
      "Zeile 1, Fehler EOleException: Zugriff verweigert",
      "Zeile 2, Fehler EOleException: Zugriff verweigert",
      "Zeile 3, Fehler EOleException: Zugriff verweigert",
  };
  EXPECT_EQ(progress_.errors, expectedErrors);
  // The three failed items add no step, because the list holds no entry yet. The only step belongs
  // to "Vier".
  EXPECT_EQ(progress_.steps, 1);
  // The step has to come after the third error and directly after the status for "Vier". That
  // shows it belongs to the successful item.
  const auto firstStep = IndexOfEvent("step");
  EXPECT_GT(firstStep, IndexOfEvent("error:" + expectedErrors[2]));
  EXPECT_EQ(progress_.events[static_cast<std::size_t>(firstStep) - 1], "status:Lese \"Vier\"");
}

// A contact with a picture attachment carrying data gives two entries, a picture and then its
// record. A series with two changed occurrences and one deleted occurrence gives three, and plain
// items give one each.
TEST_F(ReadFolderTest, EntriesPerItem) {
  json pictured = Contact(
      {{"Subject", "Mit Bild"},
       {"HasPicture", true},
       {"EntryID", "00FF"},
       {"Attachments", json::array({{{"FileName", "ContactPicture.jpg"}, {"data", "/9j/4AAQ"}}})}});
  json series = Appointment({{"Subject", "Serie"}, {"IsRecurring", true}});
  series["RecurrencePattern"] = {
      {"RecurrenceType", 0},
      {"Interval", 1},
      {"DayOfWeekMask", 0},
      {"NoEndDate", true},
      {"Exceptions",
       json::array(
           {{{"OriginalDate", Date("2013-04-02 10:00:00")},
             {"Deleted", false},
             {"AppointmentItem", Appointment({{"Start", Date("2013-04-02 12:00:00")}})}},
            {{"OriginalDate", Date("2013-04-03 10:00:00")}, {"Deleted", true}},
            {{"OriginalDate", Date("2013-04-04 10:00:00")},
             {"Deleted", false},
             {"AppointmentItem", Appointment({{"Start", Date("2013-04-04 12:00:00")}})}}})}};
  OpenFolders(json::array({Folder("Kontakte", 2, json::array({pictured, Contact()})),
                           Folder("Kalender", 1, json::array({series, Appointment()}))}));

  TItemList contacts;
  ASSERT_TRUE(ReadFolder("Kontakte", contacts));
  // Two entries for the pictured contact plus one for the plain contact, whose default subject is
  // "Test Kontakt".
  ASSERT_EQ(contacts.size(), 3u);
  CheckRecords(contacts);
  EXPECT_EQ(LabelOf(contacts[0]), "Mit Bild (Bild)");
  EXPECT_EQ(LabelOf(contacts[1]), "Mit Bild");
  EXPECT_EQ(LabelOf(contacts[2]), "Test Kontakt");

  TItemList calendar;
  ASSERT_TRUE(ReadFolder("Kalender", calendar));
  // The series entry, then one entry for each changed occurrence in exception order (04-02 and
  // 04-04; the deleted 04-03 adds none), then the plain appointment.
  ASSERT_EQ(calendar.size(), 4u);
  EXPECT_EQ(LabelOf(calendar[0]), "Serie (01.04.2013)");
  EXPECT_EQ(LabelOf(calendar[1]), "Termin (02.04.2013)");
  EXPECT_EQ(LabelOf(calendar[2]), "Termin (04.04.2013)");
  EXPECT_EQ(LabelOf(calendar[3]), "Termin (01.04.2013)");
  CheckRecords(calendar);
}

// Every picture placeholder in the list belongs to the picture entry just before its record.
TEST_F(ReadFolderTest, PicturePlaceholdersOnlyAfterTheirPicture) {
  // The "data" member is the attachment's content. "Zwei" has an attachment without data, so that
  // test checks that no picture entry and no placeholder come from it.
  const json picture = {{"FileName", "ContactPicture.jpg"}, {"data", "QUJD"}};
  OpenFolders(json::array(
      {Folder("Kontakte", 2,
              json::array({Contact({{"Subject", "Eins"},
                                    {"EntryID", "01"},
                                    {"HasPicture", true},
                                    {"Attachments", json::array({picture})}}),
                           Contact({{"Subject", "Zwei"},
                                    {"EntryID", "02"},
                                    {"HasPicture", true},
                                    {"Attachments", json::array({{{"FileName", "Foto.png"}}})}}),
                           Contact({{"Subject", "Drei"},
                                    {"EntryID", "03"},
                                    {"HasPicture", true},
                                    {"Attachments", json::array({picture})}})}))}));
  TItemList list;
  ASSERT_TRUE(ReadFolder("Kontakte", list));
  // Eins and Drei give a picture and a record each, and Zwei only a record: 2 + 1 + 2 = 5.
  ASSERT_EQ(list.size(), 5u);
  CheckRecords(list);
  std::vector<std::string> labels;
  for (const ItemEntry& entry : list) {
    labels.push_back(LabelOf(entry));
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Eins (Bild)", "Eins", "Zwei", "Drei (Bild)", "Drei"}));
  // The placeholder marker appears only in records that follow their own picture entry, at indexes
  // 1 and 4, and never in Zwei's record at index 2.
  EXPECT_NE(FormatEntry(list[1]).find("%%ZELMO20_PID%%"), std::string::npos);
  EXPECT_EQ(FormatEntry(list[2]).find("%%ZELMO20_PID%%"), std::string::npos);
  EXPECT_NE(FormatEntry(list[4]).find("%%ZELMO20_PID%%"), std::string::npos);
  // A picture entry names the contact it belongs to.
  const ItemIdentity drei{Session().SelectedStoreId(), "03"};
  // This guards against the identity comparisons below passing only because both store ids are
  // empty.
  EXPECT_FALSE(drei.storeId.empty());
  EXPECT_EQ(list[3].item, drei);
  EXPECT_EQ(list[4].item, drei);
  EXPECT_EQ(list[3].kind, ItemKind::Picture);
  EXPECT_EQ(list[4].kind, ItemKind::Contact);
}

// MeetingStatus 5 marks a cancelled meeting. The folder has cancelled standalone items at both
// ends and a series whose exceptions alternate between kept (0) and cancelled (5), each occurrence
// at its original time.
TEST_F(ReadFolderTest, CancelledMeetingsAddNoEntry) {
  json series = Appointment({{"Subject", "Serie"}, {"IsRecurring", true}});
  const auto exception = [](const std::string& day, int meetingStatus) {
    return json{{"OriginalDate", Date(day + " 10:00:00")},
                {"Deleted", false},
                {"AppointmentItem", Appointment({{"Start", Date(day + " 10:00:00")},
                                                 {"MeetingStatus", meetingStatus}})}};
  };
  series["RecurrencePattern"] = {
      {"RecurrenceType", 0},
      {"Interval", 1},
      {"DayOfWeekMask", 0},
      {"NoEndDate", true},
      {"Exceptions", json::array({exception("2013-04-02", 0), exception("2013-04-03", 5),
                                  exception("2013-04-04", 0), exception("2013-04-05", 5)})}};
  OpenFolders(json::array({Folder("Kalender", 1,
                                  json::array({Appointment({{"MeetingStatus", 5}}), series,
                                               Appointment({{"MeetingStatus", 5}})}))}));
  TItemList list;
  ASSERT_TRUE(ReadFolder("Kalender", list));
  // A cancelled occurrence between two records leaves an empty entry; the one at the end leaves
  // a final line break, which adds nothing.
  ASSERT_EQ(list.size(), 4u);
  CheckRecords(list);
  // The first cancelled appointment adds nothing, so the series comes first, followed by its kept
  // occurrences on 04-02 and 04-04 with the empty entry for 04-03 between them.
  EXPECT_EQ(LabelOf(list[0]), "Serie (01.04.2013)");
  EXPECT_EQ(LabelOf(list[1]), "Termin (02.04.2013)");
  EXPECT_EQ(FormatEntry(list[2]), "");
  EXPECT_EQ(LabelOf(list[3]), "Termin (04.04.2013)");
  EXPECT_TRUE(progress_.errors.empty());
  // The first item adds nothing, so the bar waits for the second.
  EXPECT_EQ(progress_.steps, 2);
}

// Inbox (kind 0) and Notizen (kind 5) are not read. The bar's maximum still counts their one item
// each, but no entry is added and no step is taken.
TEST_F(ReadFolderTest, OtherFoldersReadNothing) {
  OpenFolders(json::array({Folder("Posteingang", 0, json::array({{{"Subject", "Hallo"}}})),
                           Folder("Notizen", 5, json::array({{{"Subject", "Notiz"}}}))}));
  for (const std::string name : {"Posteingang", "Notizen"}) {
    TItemList list;
    EXPECT_TRUE(ReadFolder(name, list));
    EXPECT_TRUE(list.empty());
    // Each folder holds one item, which is why the maximum is 1 even though nothing is read.
    EXPECT_EQ(progress_.maximum, 1);
  }
  EXPECT_TRUE(progress_.errors.empty());
  EXPECT_EQ(progress_.steps, 0);
}

// The automation error for an unknown folder is not turned into an item error. It propagates as
// EOleException, and the caller's list is left as it was.
TEST_F(ReadFolderTest, UnknownFolderReachesTheCaller) {
  OpenFolders(json::array({Folder("Aufgaben", 3)}));
  TItemList list = EntriesOf({"bleibt"});
  EXPECT_THROW(ReadFolder("Gibt es nicht", list), EOleException);
  EXPECT_EQ(list, EntriesOf({"bleibt"}));
}

// When the session is given a SilentProgress, nothing at all is recorded on the fixture's
// progress, and the entries are the same.
TEST_F(ReadFolderTest, WithoutProgressReadsAllTheSame) {
  OpenFolders(json::array({Folder("Aufgaben", 3, json::array({Task(), Task()}))}));
  TItemList list;
  EXPECT_TRUE(Session().ReadFolder("Aufgaben", list, SilentProgress()));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(progress_.events.empty());
}

// Outlook answers every call across process boundaries: reading an item must cost the same
// number of calls whether the folder holds one item or hundreds.
TEST_F(ReadFolderTest, CallsPerItemDoNotGrowWithTheFolder) {
  // A weekly series with one changed occurrence, so the cost of reading the pattern and its
  // exceptions is included.
  json series = Appointment({{"IsRecurring", true}});
  series["RecurrencePattern"] = {
      {"RecurrenceType", 1},
      {"Interval", 1},
      {"DayOfWeekMask", 2},
      {"NoEndDate", true},
      {"Exceptions", json::array({{{"OriginalDate", Date("2013-04-08 10:00:00")},
                                   {"Deleted", false},
                                   {"AppointmentItem",
                                    Appointment({{"Start", Date("2013-04-08 12:00:00")}})}}})}};
  const json kinds[] = {
      Folder("Aufgaben", 3, json::array({Task()})),
      Folder("Kalender", 1, json::array({series})),
      Folder("Kontakte", 2,
             json::array({Contact({{"HasPicture", true},
                                   {"Attachments", json::array({{{"FileName", "ContactPicture.jpg"},
                                                                 {"data", "QUJD"}}})}})})),
  };
  for (const json& folder : kinds) {
    SCOPED_TRACE(folder["name"].get<std::string>());
    // Reading one, two and a hundred copies gives three counts. The per-item cost is two minus
    // one.
    const std::uint64_t one = CallsToRead(folder, 1);
    const std::uint64_t two = CallsToRead(folder, 2);
    const std::uint64_t many = CallsToRead(folder, 100);
    // The ASSERT makes sure an item costs at least one call. Without it, a per-item cost of zero
    // would pass the equality trivially.
    ASSERT_GT(two, one);
    // Constant cost per item: 100 copies must cost exactly 99 times the difference above the
    // one-copy read. For example, one = 40 and two = 55 requires many = 40 + 99 × 15 = 1525.
    EXPECT_EQ(many - one, 99 * (two - one)) << "calls per item: " << two - one;
  }
}

// What one more item of each kind may cost, read as from a real Outlook, whose items have every
// property that the converters ask for. A series pays for its pattern on top: one call to get
// it, one to ask its type, one per value that its rule needs, three for its exceptions.
TEST_F(ReadFolderTest, CallsPerItemStayWithinTheirLimits) {
  json contact = Contact();
  // Each mapped property gets a value, so the converter reads all of them instead of stopping at
  // ones that are missing.
  for (const ContactField& field : ContactFieldMap) {
    if (!field.property.empty()) {
      contact[std::string(field.property)] = "x";
    }
  }
  for (const std::string_view property : ContactNoteProperties) {
    contact[std::string(property)] = "";
  }
  json withPicture = contact;
  withPicture["HasPicture"] = true;
  withPicture["Attachments"] =
      json::array({{{"FileName", "ContactPicture.jpg"}, {"data", "QUJD"}}});
  // Every value of the most expensive pattern read, the reminder too.
  json series = Appointment({{"IsRecurring", true}, {"ReminderSet", true}});
  // RecurrenceType 6 with Instance, DayOfWeekMask, MonthOfYear and an end date: this is the
  // pattern type that reads the most values in these tests.
  series["RecurrencePattern"] = {{"RecurrenceType", 6},
                                 {"Interval", 1},
                                 {"Instance", 2},
                                 {"DayOfWeekMask", 2},
                                 {"MonthOfYear", 5},
                                 {"NoEndDate", false},
                                 {"PatternEndDate", Date("2020-01-01 00:00:00")},
                                 {"Exceptions", json::array()}};
  // `most` is the upper bound on the calls that one more item of this kind may add.
  const struct {
    const char* kind;
    json folder;
    std::uint64_t most;
  } cases[] = {
      {"contact", Folder("Kontakte", 2, json::array({contact})), 91},
      {"contact with picture", Folder("Kontakte", 2, json::array({withPicture})), 91},
      {"appointment", Folder("Kalender", 1, json::array({Appointment({{"ReminderSet", true}})})),
       20},
      {"series without exceptions", Folder("Kalender", 1, json::array({series})), 28},
      {"task",
       Folder("Aufgaben", 3, json::array({Task({{"ReminderSet", true}, {"Complete", true}})})), 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::uint64_t one = CallsToRead(c.folder, 1);
    // gtest evaluates the streamed message only on failure, so front() is called only when errors
    // is non-empty.
    ASSERT_TRUE(progress_.errors.empty()) << progress_.errors.front();
    // The difference between two copies and one copy is the cost of a single item, without the
    // fixed cost of opening the folder.
    EXPECT_LE(CallsToRead(c.folder, 2) - one, c.most);
  }
}

// Every entry carries its Outlook item's LastModificationTime (a picture its contact's, a
// changed occurrence its series'), and the records are the same as without it.
TEST_F(ReadFolderTest, EntriesCarryTheItemsLastModificationTime) {
  // A series' changed occurrence has its own LastModificationTime of 2020-01-01, but its entry has
  // to carry the series' time.
  const std::string kTime = "2013-05-06 07:08:09";
  json series = Appointment({{"IsRecurring", true}});
  series["RecurrencePattern"] = {
      {"RecurrenceType", 1},
      {"Interval", 1},
      {"DayOfWeekMask", 2},
      {"NoEndDate", true},
      {"Exceptions",
       json::array({{{"OriginalDate", Date("2013-04-08 10:00:00")},
                     {"Deleted", false},
                     {"AppointmentItem",
                      Appointment({{"Start", Date("2013-04-08 12:00:00")},
                                   {"LastModificationTime", Date("2020-01-01 00:00:00")}})}}})}};
  const json withPicture = Contact(
      {{"HasPicture", true},
       {"Attachments", json::array({{{"FileName", "ContactPicture.jpg"}, {"data", "QUJD"}}})}});
  const struct {
    const char* what;
    json folder;
    // When this is non-null, it is written into the folder's first item before the read.
    // `expected` lists one time per entry, with "" where none is available.
    json lastModification;  // the item's value; null: the item has none
    std::vector<std::string> expected;
  } cases[] = {
      {"contact", Folder("Kontakte", 2, {Contact()}), Date(kTime), {kTime}},
      {"contact with picture", Folder("Kontakte", 2, {withPicture}), Date(kTime), {kTime, kTime}},
      {"contact without", Folder("Kontakte", 2, {Contact()}), nullptr, {""}},
      {"appointment", Folder("Kalender", 1, {Appointment()}), Date(kTime), {kTime}},
      {"series and its changed occurrence",
       Folder("Kalender", 1, {series}),
       Date(kTime),
       {kTime, kTime}},
      {"series without", Folder("Kalender", 1, {series}), nullptr, {"", ""}},
      {"task", Folder("Aufgaben", 3, {Task()}), Date(kTime), {kTime}},
      {"task without", Folder("Aufgaben", 3, {Task()}), nullptr, {""}},
      {"task with Outlook's no date", Folder("Aufgaben", 3, {Task()}), NoDate(), {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = [&](const json& folder) {
      OpenFolders(json::array({folder}));
      TItemList list;
      EXPECT_TRUE(ReadFolder(folder["name"], list));
      EXPECT_TRUE(progress_.errors.empty());
      // Disconnecting lets the second read in this case serve a fresh session.
      OutlookDisconnect();
      return list;
    };
    // c.folder is left unchanged, so the second read below runs on the same items without the
    // time.
    json folder = c.folder;
    if (!c.lastModification.is_null()) {
      folder["items"][0]["LastModificationTime"] = c.lastModification;
    }
    const TItemList list = read(folder);
    std::vector<std::string> times;
    for (const ItemEntry& entry : list) {
      times.push_back(entry.lastModified);
    }
    EXPECT_EQ(times, c.expected);
    // Each read saves its pictures into a folder of its own: only the records are compared.
    const auto records = [](const TItemList& entries) {
      std::vector<std::string> texts;
      for (const ItemEntry& entry : entries) {
        texts.push_back(entry.name + "=" + entry.record.Render());
      }
      return texts;
    };
    // Entry names and rendered records have to match with and without LastModificationTime. Only
    // lastModified may differ.
    EXPECT_EQ(records(list), records(read(c.folder)));
  }
}

// The mailbox that ships with the program: whatever items fail, every record read from it must
// be valid JSON on one line.
TEST_F(ReadFolderTest, DemoMailboxGivesValidRecords) {
  // RAVLEN_DEMO_MAILBOX is a path set at build time. The test is skipped when the file is missing.
  if (!std::filesystem::exists(RAVLEN_DEMO_MAILBOX)) {
    GTEST_SKIP() << "no demo mailbox";
  }
  Serve(std::string(RAVLEN_DEMO_MAILBOX));
  ASSERT_TRUE(OutlookConnect());
  std::size_t records = 0;
  // Every folder of every store is read, including kinds that give no entries.
  for (const std::string& store : GetStores()) {
    SelectStore(store);
    for (const TFolder& folder : GetFolders()) {
      TItemList list;
      ASSERT_TRUE(ReadFolder(folder.Name, list));
      CheckRecords(list);
      for (const ItemEntry& entry : list) {
        // No entry may contain CR or LF, because a list is printed as lines joined by CR LF.
        EXPECT_EQ(FormatEntry(entry).find_first_of("\r\n"), std::string::npos);
        records += ValueOf(entry).starts_with("\"") ? 1 : 0;
      }
    }
  }
  // At least one real record has to come out, so the checks above did not pass on an empty result.
  EXPECT_GT(records, 0u);
}

// Past 65,535 items a 16-bit index or count would wrap and stop early or read an item twice.
TEST_F(ReadFolderTest, FolderBeyondSixteenBitsIsReadWhole) {
  // 65,535 + 2 items. The item before the last has index 65536 and the last one 65537, so both lie
  // past the 16-bit range.
  constexpr int kItems = 65537;
  json items = json::array();
  for (int i = 1; i < kItems; ++i) {
    items.push_back(json::object());  // no Subject: fails quickly at the first read
  }
  // Only the last item can succeed. If counting wrapped, it would be missed or an earlier item
  // would be read twice.
  items.push_back(Task({{"Subject", "Letzte"}}));
  OpenFolders(json::array({Folder("Aufgaben", 3, std::move(items))}));
  TItemList list;
  ASSERT_TRUE(ReadFolder("Aufgaben", list));
  // The bar's maximum is the full count, not the count modulo 65,536.
  EXPECT_EQ(progress_.maximum, kItems);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(LabelOf(list[0]), "Letzte (02.04.2013)");
  // Each of the 65,536 empty items fails once. The last error is numbered 65536, which shows that
  // the index kept counting past 65,535.
  ASSERT_EQ(progress_.errors.size(), static_cast<std::size_t>(kItems - 1));
  EXPECT_EQ(progress_.errors.back().rfind("Zeile 65536, Fehler EOleException: ", 0), 0u);
  // One step, because only the last item adds an entry and no step is taken before the list holds
  // one.
  EXPECT_EQ(progress_.steps, 1);
}

}  // namespace
}  // namespace ravlen::test
