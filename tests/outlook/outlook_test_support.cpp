#include "tests/outlook/outlook_test_support.h"

#include <stdlib.h>

#ifdef RAVLEN_TEST_THROUGH_COM
#include <objbase.h>
#endif

#include <fstream>
#include <optional>

#include "outlook/outlook_state.h"
#include "platform/errors.h"
#include "platform/outlook_standin.h"
#include "platform/system_services.h"

namespace ravlen::test {

namespace {

// update replaces top-level members by key and adds new ones, so a nested object such as a
// RecurrencePattern is replaced whole, not merged; base is taken by value so the defaults are
// built anew for each call.
json WithOverrides(json base, const json& overrides) {
  base.update(overrides);
  return base;
}

}  // namespace

json Date(const std::string& text) {
  return json{{"$date", text}};
}

json Folder(const std::string& name, int defaultItemType, json items) {
  return json{{"name", name}, {"defaultItemType", defaultItemType}, {"items", std::move(items)}};
}

json Mailbox(json folders, const std::string& version) {
  // One store with a fixed id and name; error texts that name the store, such as an unknown
  // folder, contain this name.
  return json{{"version", version},
              {"stores", json::array({json{{"storeId", "STORE-1"},
                                           {"name", "Persönliche Ordner"},
                                           {"folders", std::move(folders)}}})}};
}

json Contact(const json& overrides) {
  return WithOverrides(json{{"Subject", "Test Kontakt"},
                            {"EntryID", "00AB"},
                            {"Birthday", Date("4501-01-01 00:00:00")},
                            {"Body", ""},
                            {"HasPicture", false}},
                       overrides);
}

json Appointment(const json& overrides) {
  return WithOverrides(json{{"EntryID", "A1"},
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
                       overrides);
}

json Task(const json& overrides) {
  return WithOverrides(json{{"Subject", "Aufgabe"},
                            {"StartDate", Date("2013-04-02 00:00:00")},
                            {"DueDate", Date("4501-01-01 00:00:00")},
                            {"Sensitivity", 0},
                            {"Body", ""},
                            {"PercentComplete", 0},
                            {"Importance", 1},
                            {"ReminderSet", false},
                            {"ReminderTime", Date("4501-01-01 00:00:00")},
                            {"Complete", false},
                            {"DateCompleted", Date("4501-01-01 00:00:00")},
                            {"Status", 0}},
                       overrides);
}

// Everything before the first '='; with no '=' find gives npos and substr keeps the whole entry,
// so "Termin (01.04.2013)=..." gives "Termin (01.04.2013)".
std::string LabelOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// Everything after the first '=', or empty when there is none; later '=' signs stay inside the
// value.
std::string ValueOf(const std::string& entry) {
  const auto eq = entry.find('=');
  return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
}

json ParseBody(const std::string& body) {
  try {
    // The body is a member list without braces; on a parse error ADD_FAILURE records a nonfatal
    // failure and the test goes on with a null json.
    return json::parse("{" + body + "}");
  } catch (const json::exception& e) {
    ADD_FAILURE() << "not a valid record body: " << e.what() << "\n" << body;
    return json();
  }
}

// Only values that open with a quote are parsed, since a record body starts with a quoted member
// name; empty lines and labels without a value are skipped.
std::string CheckRecordLines(const std::string& text) {
  TItemList lines;
  AppendLines(text, lines);
  for (const std::string& line : lines) {
    const std::string value = ValueOf(line);
    if (!value.empty() && value.front() == '"') {
      ParseBody(value);
    }
  }
  return text;
}

// Handlers are tried in order, so Exception stays first to report its ClassName(); any other
// std::exception gets a fixed prefix, and other thrown types pass through to the caller.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.ClassName() + ": " + e.what();
  } catch (const std::exception& e) {
    return std::string("std::exception: ") + e.what();
  }
  return std::string();
}

// Each callback keeps the latest value and appends a tagged event, so a test can check both the
// final state and the order of calls.
void RecordingProgress::SetStatusText(const std::string& text) {
  status = text;
  events.push_back("status:" + text);
}

void RecordingProgress::SetProgressMaximum(std::int32_t value) {
  maximum = value;
  events.push_back("max:" + std::to_string(value));
}

void RecordingProgress::SetProgressPosition(std::int32_t value) {
  position = value;
  events.push_back("pos:" + std::to_string(value));
}

// Advances position as well as counting steps: after SetProgressPosition(0) and three steps
// position is 3, while with no position set it starts at -1 and ends at 2.
void RecordingProgress::StepProgress() {
  ++position;
  ++steps;
  events.push_back("step");
}

void RecordingProgress::RepaintMainWindow() {
  ++repaints;
  events.push_back("repaint");
}

void RecordingProgress::ShowItemError(const std::string& text) {
  errors.push_back(text);
  events.push_back("error:" + text);
}

void OutlookTest::SetUp() {
#ifdef RAVLEN_TEST_THROUGH_COM
  // The class registration needs COM on the thread before the reader starts it.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
#endif
  temp_.emplace();
  dir_ = temp_->Path();
  pictures_ = dir_ / "temp";
  std::filesystem::create_directory(pictures_);
  // The reader saves contact pictures in the user's temporary folder.
  tempFolder_.emplace(kTempFolderVariable, pictures_.string());
  // Dates in labels follow this format, so a start on 1 April 2013 gives "(01.04.2013)".
  OverrideRegionalSettings(RegionalSettings{"dd.mm.yyyy", ":"});
  OverrideNow(OleDate::FromParts({2013, 4, 1, 9, 0, 0, 0}));
  SetReaderProgress(&progress_);
}

void OutlookTest::TearDown() {
  // Disconnect runs first, while the mailbox file still exists; tempFolder_ is reset before temp_
  // so the variable is put back before the folder it names is removed.
  OutlookDisconnect();
  SetReaderProgress(nullptr);
  SetMailboxPath(std::nullopt);
  OverrideNow(std::nullopt);
  OverrideRegionalSettings(std::nullopt);
  tempFolder_.reset();
  temp_.reset();
#ifdef RAVLEN_TEST_THROUGH_COM
  outlook_.reset();
  CoUninitialize();
#endif
}

std::string OutlookTest::WriteMailbox(const json& mailbox, const std::string& name) {
  // Written indented; the returned path is what Serve expects.
  WriteRaw(name, mailbox.dump(2));
  return (dir_ / name).string();
}

void OutlookTest::WriteRaw(const std::string& name, const std::string& text) {
  // Binary mode writes the text byte for byte; the temporary stream is flushed and closed at the
  // end of the statement.
  std::ofstream(dir_ / name, std::ios::binary) << text;
}

void OutlookTest::Serve(const std::string& mailboxPath) {
#ifdef RAVLEN_TEST_THROUGH_COM
  // The old instance is dropped before the new one is made, so two never serve at once.
  outlook_.reset();
  outlook_.emplace(mailboxPath);
#else
  SetMailboxPath(mailboxPath);
#endif
}

void OutlookTest::Open(const json& mailbox) {
  Serve(WriteMailbox(mailbox));
  // A fatal assertion here returns only from Open, so a test that calls it goes on after a failed
  // connect unless it checks HasFatalFailure.
  ASSERT_TRUE(OutlookConnect());
  const TStoreArray stores = GetStores();
  ASSERT_FALSE(stores.empty());
  SelectStore(stores.front());
}

}  // namespace ravlen::test
