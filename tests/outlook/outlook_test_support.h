#pragma once

// Shared pieces of the reader's tests: mailbox files written by the test and served by the
// Outlook stand-in, German regional settings, and a progress that records what it was told.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "outlook/outlook.h"
#include "tests/platform/test_files.h"
#ifdef RAVLEN_TEST_THROUGH_COM
#include "tests/outlook/dispatch_outlook.h"
#endif

namespace ravlen::test {

using nlohmann::json;

// {"$date": text}, the stand-in's date value.
json Date(const std::string& text);
json Folder(const std::string& name, int defaultItemType, json items = json::array());
json Mailbox(json folders, const std::string& version = "16.0.0.10827");

// A contact, appointment or task with every property the converters need and plain values,
// with the given members put over them.
json Contact(const json& overrides = json::object());
json Appointment(const json& overrides = json::object());
json Task(const json& overrides = json::object());

// Label and value of an item list entry.
std::string LabelOf(const std::string& entry);
std::string ValueOf(const std::string& entry);

// The record body wrapped in braces, as the import run sends it; fails the test when the server
// would refuse it as malformed JSON.
json ParseBody(const std::string& body);
// ParseBody for every record line of a converter's text; returns the text.
std::string CheckRecordLines(const std::string& text);

// "Class: message" of the error that fn raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()>& fn);

class RecordingProgress : public ReaderProgress {
 public:
  void SetStatusText(const std::string& text) override;
  void SetProgressMaximum(std::int32_t maximum) override;
  void SetProgressPosition(std::int32_t position) override;
  void StepProgress() override;
  void RepaintMainWindow() override;
  void ShowItemError(const std::string& text) override;

  std::vector<std::string> events;  // in order: "status:...", "max:N", "pos:N", "step", ...
  std::vector<std::string> errors;
  std::string status;
  std::int32_t maximum = -1;
  std::int32_t position = -1;
  int steps = 0;
  int repaints = 0;
};

// Each test gets its own folder for mailbox and picture files, German regional settings, a fixed
// "now" and a recording progress; the connection is ended afterwards.
class OutlookTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string WriteMailbox(const json& mailbox, const std::string& name = "mailbox.json");
  void WriteRaw(const std::string& name, const std::string& text);
  // Makes the mailbox file the one that "Outlook.Application" serves: through the stand-in
  // directly, or, in the build that runs the suite through COM, through IDispatch.
  void Serve(const std::string& mailboxPath);
  // Serves the mailbox, connects and selects its first store.
  void Open(const json& mailbox);
  void OpenFolders(const json& folders) { Open(Mailbox(folders)); }

#ifdef RAVLEN_TEST_THROUGH_COM
  std::optional<DispatchOutlook> outlook_;
#endif
  std::optional<TempDir> temp_;
  std::optional<ScopedEnv> tempFolder_;
  std::filesystem::path dir_;
  std::filesystem::path pictures_;
  RecordingProgress progress_;
};

}  // namespace ravlen::test
