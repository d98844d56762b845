#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "reader/outlook.h"

namespace ravlen::cli {

class InterruptRequest;

// The reader's progress on standard error. On a terminal it is one line that is redrawn: a bar,
// the count and the status text. Elsewhere (a pipe or a log file) every status text becomes a
// line of its own. Item errors always get a line of their own. Texts of the items are shown in
// their terminal form (TerminalText).
class TerminalProgress : public ReaderProgress {
 public:
  // interactive: draw the bar; width: the terminal's columns.
  TerminalProgress(std::FILE* stream, bool interactive, int width);

  // Standard error, drawing the bar when it is a terminal.
  static TerminalProgress ForStandardError();

  void SetStatusText(const std::string& text) override;
  void SetProgressMaximum(std::int32_t maximum) override;
  void SetProgressPosition(std::int32_t position) override;
  void StepProgress() override;
  void RepaintMainWindow() override;
  void ShowItemError(const std::string& text) override;
  // A line of its own, not counted as an item error.
  void ShowItemNote(const std::string& text) override;

  // While set, a stop request ends the reading at the next item (CommandError, kind Cancelled);
  // nullptr for none.
  void StopOn(const InterruptRequest* interrupt) { interrupt_ = interrupt; }

  // A line of its own above the bar, for example a message; not counted as an item error.
  void ShowLine(const std::string& text);

  // Draws the last state and ends the line of the bar.
  void Finish();

  std::uint32_t ItemErrors() const { return itemErrors_; }

 private:
  void Draw(bool force);
  void ClearLine();

  std::FILE* stream_;
  const InterruptRequest* interrupt_ = nullptr;
  bool interactive_;
  int width_;
  std::string status_;
  std::int32_t maximum_ = 0;
  std::int32_t position_ = 0;
  std::uint32_t itemErrors_ = 0;
  bool lineShown_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace ravlen::cli
