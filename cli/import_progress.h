#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cli/interrupt.h"
#include "cli/terminal_progress.h"
#include "core/import_run.h"

namespace ravlen::cli {

// The import run on standard error: the bar (or one line per entry) of a TerminalProgress, a
// line for every failed entry with the text of the window's error box, whatever the silent mode,
// and the messages. No question is asked: the log goes to the file given on the command line,
// entries that arrived before are skipped unless --again says otherwise, and a Ctrl-C asks the
// run to stop.
class ImportTerminalProgress : public ImportProgress {
 public:
  // logFile: where the log goes; nullopt keeps it unwritten. sendAgain: --again.
  ImportTerminalProgress(TerminalProgress& terminal, const InterruptRequest& interrupt,
                         std::optional<std::string> logFile, bool sendAgain = false);

  void SetStatusText(const std::string& text) override;
  void SetProgressMaximum(std::int32_t maximum) override;
  void SetProgressPosition(std::int32_t position) override;
  void StepProgress() override;
  void ShowMessage(const std::string& text) override;
  void EntryFailed(std::size_t k, const std::string& name, const std::string& text,
                   bool showBox) override;
  void ShowInformation(const std::string& caption, const std::string& text) override;
  bool ConfirmSilentMode(const std::string& text) override;
  void ProcessPendingEvents() override;
  std::optional<std::string> ChooseLogFile(const std::string& suggestedName) override;
  bool StopRequested() override;
  RerunChoice ChooseRerun(const RerunQuestion& question) override;
  void EntrySkipped(std::size_t k, const std::string& name) override;
  void ShowNote(const std::string& text) override;

  // True once the run offered its log, which it does when the log has lines.
  bool LogOffered() const { return logOffered_; }

 private:
  TerminalProgress& terminal_;
  const InterruptRequest& interrupt_;
  std::optional<std::string> logFile_;
  bool sendAgain_;
  bool logOffered_ = false;
};

// What the command line says before a run into a folder that the journal knows: how many
// entries arrived there before, and whether they are skipped (sendAgain false) or sent again.
std::string RerunLine(const RerunQuestion& question, bool sendAgain);

// A message box's text as one line: each run of line breaks becomes one blank.
std::string OneLine(const std::string& text);

}  // namespace ravlen::cli
