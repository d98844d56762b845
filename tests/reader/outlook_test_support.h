#pragma once

// Shared pieces of the reader's tests: mailbox files (tests/support) written by the test and
// served by the Outlook stand-in, German regional settings, and a progress that records what it
// was told.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "reader/item_entry.h"
#include "reader/outlook.h"
#include "tests/support/mailbox_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#ifdef RAVLEN_TEST_THROUGH_COM
#include "tests/reader/dispatch_outlook.h"
#endif

namespace ravlen::test {

using nlohmann::json;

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
  void OpenFolders(std::vector<json> folders) { Open(OneStoreMailbox(std::move(folders))); }

#ifdef RAVLEN_TEST_THROUGH_COM
  std::optional<DispatchOutlook> outlook_;
#endif
  std::optional<TempFolder> temp_;
  std::optional<ScopedEnv> tempFolder_;
  std::filesystem::path dir_;
  std::filesystem::path pictures_;
  RecordingProgress progress_;
};

}  // namespace ravlen::test
