/*
 * Builds the JSON documents that the tests write as mailbox files: special values (dates, no date,
 * failing properties), folders, stores, whole mailboxes and item records. Each record starts from
 * a full set of plain defaults, and With lays the caller's members over them, so a test names only
 * what it cares about. The Named and window_data variants build on the plain records the same way.
 * ParseBody and ParseRecord check the reader's record text by parsing it as JSON.
 */
#include "tests/support/mailbox_builder.h"

#include <gtest/gtest.h>

#include "tests/support/item_text.h"
#include "tests/support/temp_folder.h"

namespace ravlen::test {

using nlohmann::json;

namespace {

// update replaces top-level members that have the same key and adds new ones; a nested object
// given in members replaces the old one whole instead of merging. For example, With(Contact(),
// {{"Subject", "X"}}) keeps EntryID "00AB".
json With(json base, const json& members) {
  base.update(members);
  return base;
}

}  // namespace

json Date(const std::string& text) {
  // A date is written as an object with the single member "$date", holding text in the form
  // "2013-04-01 10:00:00".
  return json{{"$date", text}};
}

json NoDate() {
  return Date("4501-01-01 00:00:00");
}

json Failing(const std::string& message) {
  // Used in place of a property's value, as the object {"$error": message}.
  return json{{"$error", message}};
}

json Folder(const std::string& name, int defaultItemType, std::vector<json> items) {
  return json{{"name", name}, {"defaultItemType", defaultItemType}, {"items", std::move(items)}};
}

json Store(const std::string& name, std::vector<json> folders) {
  // The store id comes from the name, so two stores given the same name get the same id.
  return json{{"storeId", "store-" + name}, {"name", name}, {"folders", std::move(folders)}};
}

json Mailbox(std::vector<json> stores, const std::string& version) {
  return json{{"version", version}, {"stores", std::move(stores)}};
}

json OneStoreMailbox(std::vector<json> folders, const std::string& version) {
  return Mailbox({Store("Persönliche Ordner", std::move(folders))}, version);
}

json Contact(const json& members) {
  return With(json{{"Subject", "Test Kontakt"},
                   {"EntryID", "00AB"},
                   {"Birthday", NoDate()},
                   {"Body", ""},
                   {"HasPicture", false}},
              members);
}

json Appointment(const json& members) {
  return With(json{{"EntryID", "A1"},
                   {"MeetingStatus", 0},
                   {"Subject", "Termin"},
                   {"Start", Date("2013-04-01 10:00:00")},
                   {"End", Date("2013-04-01 11:00:00")},
                   {"AllDayEvent", false},
                   {"Sensitivity", 0},
                   {"Location", ""},
                   {"Body", ""},
                   {"Importance", 1},
                   {"BusyStatus", 2},
                   {"IsRecurring", false},
                   {"ReminderSet", false},
                   {"ReminderMinutesBeforeStart", 15}},
              members);
}

json Task(const json& members) {
  return With(json{{"Subject", "Aufgabe"},
                   {"StartDate", Date("2013-04-02 00:00:00")},
                   {"DueDate", NoDate()},
                   {"Sensitivity", 0},
                   {"Body", ""},
                   {"PercentComplete", 0},
                   {"Importance", 1},
                   {"ReminderSet", false},
                   {"ReminderTime", NoDate()},
                   {"Complete", false},
                   {"DateCompleted", NoDate()},
                   {"Status", 0}},
              members);
}

json NamedContact(const std::string& subject, const json& extra) {
  // Layers are applied in order (defaults, then the named members, then extra), so extra wins. For
  // example, NamedContact("Meier", {{"FirstName", "Eva"}}) keeps LastName "Meier" and EntryID
  // "ID-Meier" and sets FirstName "Eva".
  return With(Contact({{"Subject", subject},
                       {"LastName", subject},
                       {"FirstName", ""},
                       {"CompanyName", ""},
                       {"EntryID", "ID-" + subject},
                       {"Attachments", json::array()}}),
              extra);
}

json NamedAppointment(const std::string& subject, const std::string& start, const std::string& end,
                      const json& extra) {
  return With(Appointment({{"Subject", subject},
                           {"Start", Date(start)},
                           {"End", Date(end)},
                           {"EntryID", "ID-" + subject}}),
              extra);
}

json NamedTask(const std::string& subject, const json& extra) {
  return With(Task({{"Subject", subject}, {"StartDate", Date("2026-04-02 00:00:00")}}), extra);
}

json ParseBody(const std::string& body) {
  try {
    // The body is a comma-separated member list without braces; wrapping it makes one object.
    return json::parse("{" + body + "}");
  } catch (const json::exception& e) {
    // The failure does not end the test: the caller gets a null value and goes on.
    ADD_FAILURE() << "not a valid record body: " << e.what() << "\n" << body;
    return json();
  }
}

json ParseRecord(const std::string& entry) {
  // ValueOf drops the label and the first "=", so an entry line "label={members}" becomes just its
  // members.
  return ParseBody(ValueOf(entry));
}

std::filesystem::path DemoMailbox() {
  return PathOf(RAVLEN_DEMO_MAILBOX);
}

namespace window_data {

// Inside window_data these names hide the outer builders, so the plain ones are reached through
// test::.
nlohmann::json Contact(const std::string& last, const std::string& first) {
  return test::Contact({{"Subject", first + " " + last},
                        {"EntryID", "00C0" + last},
                        {"LastName", last},
                        {"FirstName", first}});
}

nlohmann::json Appointment(const std::string& subject) {
  return test::Appointment({{"EntryID", "A1" + subject}, {"Subject", subject}});
}

nlohmann::json Task(const std::string& subject) {
  return test::Task({{"Subject", subject}});
}

nlohmann::json SmallMailbox() {
  // A folder given no items gets an empty items array, through the default argument.
  return OneStoreMailbox(
      {Folder("Posteingang", 0),
       Folder("Kontakte", 2, {Contact("Mustermann", "Erika"), Contact("Schmidt", "Jan")}),
       Folder("Kalender", 1, {Appointment("Besprechung")}),
       Folder("Aufgaben", 3, {Task("Angebot schreiben")})});
}

}  // namespace window_data

}  // namespace ravlen::test
