#pragma once

// Mailbox files for the Outlook stand-in, written by the tests, and checks of the records the
// reader makes of them.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ravlen::test {

// Mailbox values as the mailbox file writes them: a date, Outlook's "no date" (4501-01-01), and
// a property whose reading fails with this message.
nlohmann::json Date(const std::string& text);
nlohmann::json NoDate();
nlohmann::json Failing(const std::string& message);

// Lists are vectors: a braced list of one JSON value would otherwise be taken for that value by
// some compilers and for an array by others.
nlohmann::json Folder(const std::string& name, int defaultItemType,
                      std::vector<nlohmann::json> items = {});
// A store whose StoreID is "store-" and its name.
nlohmann::json Store(const std::string& name, std::vector<nlohmann::json> folders);
nlohmann::json Mailbox(std::vector<nlohmann::json> stores,
                       const std::string& version = "16.0.0.10827");
// One store, "Persönliche Ordner", with these folders.
nlohmann::json OneStoreMailbox(std::vector<nlohmann::json> folders,
                               const std::string& version = "16.0.0.10827");

// A contact, appointment or task with every property its converter reads and plain values
// (subjects "Test Kontakt", "Termin", "Aufgabe"; dates in April 2013), with the given members
// put over them.
nlohmann::json Contact(const nlohmann::json& members = nlohmann::json::object());
nlohmann::json Appointment(const nlohmann::json& members = nlohmann::json::object());
nlohmann::json Task(const nlohmann::json& members = nlohmann::json::object());

// The same, named by their subject: a contact whose LastName is the subject, with no first
// name, company or attachments; an appointment from start to end; a task that starts on
// 2026-04-02. EntryIDs are "ID-" and the subject; `extra` members are put over the rest.
nlohmann::json NamedContact(const std::string& subject,
                            const nlohmann::json& extra = nlohmann::json::object());
nlohmann::json NamedAppointment(const std::string& subject, const std::string& start,
                                const std::string& end,
                                const nlohmann::json& extra = nlohmann::json::object());
nlohmann::json NamedTask(const std::string& subject,
                         const nlohmann::json& extra = nlohmann::json::object());

// A record body wrapped in braces, parsed; fails the calling test when the server would refuse
// it as malformed JSON. ParseRecord does the same for the value of an item list entry.
nlohmann::json ParseBody(const std::string& body);
nlohmann::json ParseRecord(const std::string& entry);

// The demo mailbox of the source tree.
std::filesystem::path DemoMailbox();

// The mailbox that the window's tests (the logic's and the Qt view's) start with, and its items:
// a contact's EntryID is made from its last name, an appointment's from its subject.
namespace window_data {
nlohmann::json Contact(const std::string& last, const std::string& first);
nlohmann::json Appointment(const std::string& subject);
nlohmann::json Task(const std::string& subject);
// Inbox, two contacts, one appointment, one task.
nlohmann::json SmallMailbox();
}  // namespace window_data

}  // namespace ravlen::test
