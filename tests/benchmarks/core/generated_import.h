#pragma once

// What the import benchmarks share: the folders of a generated mailbox read once, and an import
// run that nobody watches.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/picture_folder.h"
#include "core/data_kind.h"
#include "core/import_run.h"
#include "reader/outlook.h"

namespace ravlen::bench {

// One folder of the mailbox and the tab its entries go to.
struct Folder {
  std::string name;
  DataKind tab;
  TItemList items;
};

// The run without anybody watching: nothing shown, no question, no log; the first three
// failures are told on standard error.
class Unattended : public ImportProgress {
 public:
  void SetStatusText(const std::string&) override {}
  void SetProgressMaximum(std::int32_t) override {}
  void SetProgressPosition(std::int32_t) override {}
  void StepProgress() override {}
  void ShowMessage(const std::string&) override {}
  void EntryFailed(std::size_t, const std::string&, const std::string& text, bool) override;
  void ShowInformation(const std::string&, const std::string&) override {}
  bool ConfirmSilentMode(const std::string&) override { return true; }
  void ProcessPendingEvents() override {}
  std::optional<std::string> ChooseLogFile(const std::string&) override { return std::nullopt; }
  bool StopRequested() override { return false; }
  RerunChoice ChooseRerun(const RerunQuestion&) override { return RerunChoice::SendAll; }
  void EntrySkipped(std::size_t, const std::string&) override {}
  void ShowNote(const std::string&) override {}

  std::size_t failed = 0;
};

// The contacts, calendar and tasks folders ("Kontakte", "Kalender", "Aufgaben") of the first
// store of a generated mailbox file, read; the contact pictures go to `pictures`, which must
// outlive the import.
std::vector<Folder> ReadMailbox(const std::filesystem::path& mailbox, PictureFolder& pictures);

// The entries that the import sends (all but the empty ones): one server call each.
std::size_t SentEntries(const std::vector<Folder>& folders);

}  // namespace ravlen::bench
