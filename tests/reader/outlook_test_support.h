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
#include "tests/support/counted_automation.h"
#include "tests/support/item_text.h"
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
// "now", a recording progress and a session, which is ended afterwards. The session's calls and
// the converters are at hand under their own names.
class OutlookTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  OutlookSession& Session() { return *session_; }
  // The sessions' clock: `now_`, which a test may set.
  Clock FixedClock() {
    return [this] { return now_; };
  }
  Status OutlookConnect() { return session_->OutlookConnect(); }
  void OutlookDisconnect() { session_->OutlookDisconnect(); }
  // The regional settings of this session and of every later one the test serves.
  void UseRegionalSettings(RegionalSettings regional) {
    regional_ = regional;
    session_->UseRegionalSettings(std::move(regional));
  }
  TStoreArray GetStores() { return session_->GetStores(); }
  std::string GetStoreName(const std::string& id) { return session_->GetStoreName(id); }
  void SelectStore(const std::string& id) { session_->SelectStore(id); }
  TFolderArray GetFolders() { return session_->GetFolders(); }
  std::int32_t GetItemCount(const std::string& name) { return session_->GetItemCount(name); }
  // Reads with the fixture's recording progress.
  bool ReadFolder(const std::string& name, TItemList& list) {
    return session_->ReadFolder(name, list, progress_);
  }
  // The calls that reached the stand-in since the session connected (behind COM in that build).
  CallCounter& ServedCalls();
  // The converters' entries, and as `ravlen-cli read` prints them, joined by CR LF.
  TItemList ReadContactEntries(const std::string& folder, std::int32_t index);
  TItemList ReadAppointmentEntries(const std::string& folder, std::int32_t index);
  TItemList ReadTaskEntries(const std::string& folder, std::int32_t index);
  std::string ReadContactItem(const std::string& folder, std::int32_t index);
  std::string ReadAppointmentItem(const std::string& folder, std::int32_t index);
  std::string ReadTaskItem(const std::string& folder, std::int32_t index);

  std::string WriteMailbox(const json& mailbox, const std::string& name = "mailbox.json");
  void WriteRaw(const std::string& name, const std::string& text);
  // A new session over the mailbox file: through the stand-in directly, or, in the build that
  // runs the suite through COM, through IDispatch registered as "Outlook.Application".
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
  std::optional<OutlookSession> session_;
  RegionalSettings regional_{"dd.mm.yyyy", ":"};
  std::shared_ptr<CallCounter> calls_ = std::make_shared<CallCounter>();
  OleDate now_;
};

}  // namespace ravlen::test
