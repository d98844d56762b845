#pragma once

// An ImportProgress that answers from a script and records what the run showed, in order.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/import_run.h"

namespace ravlen::test {

class ScriptedImport : public ImportProgress {
 public:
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

  // Answers: the silent-mode question (OK when none is left), the log file (cancel when none is
  // left), a stop once this many entries have begun.
  std::deque<bool> silentAnswers;
  std::deque<std::optional<std::string>> logChoices;
  std::optional<std::size_t> stopAfter;
  // The answer to the rerun question.
  RerunChoice rerunChoice = RerunChoice::SkipImported;
  // Called once per non-empty entry, where the window handles its messages.
  std::function<void(std::size_t entry)> onPendingEvents;
  // Off for very long runs: only the counters are kept.
  bool recordEvents = true;

  // "status:...", "max:N", "pos:N", "step", "box:...", "error:..." (a failure's box shown),
  // "failed:K:name" (every failure),
  // "info:caption|text", "ask", "events", "log?:suggested", "rerun?:question text",
  // "skipped:K:name", "note:text"
  std::vector<std::string> events;
  std::vector<std::string> errorBoxes, messages, failed, skipped, notes;
  std::optional<RerunQuestion> rerunQuestion;
  std::string status;
  std::int32_t maximum = -1, position = -1;
  std::size_t questions = 0, logQuestions = 0, pending = 0;

 private:
  void Record(std::string event);
};

}  // namespace ravlen::test
