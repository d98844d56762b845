#include "cli/import_progress.h"

#include <utility>

namespace ravlen::cli {

std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    if (c != '\r' && c != '\n') {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  return line;
}

std::string RerunLine(const RerunQuestion& question, bool sendAgain) {
  return std::to_string(question.imported) + " von " + std::to_string(question.entries) +
         " Einträgen wurden bereits am " + question.date + " in diesen Ordner importiert" +
         (sendAgain ? " und werden mit --again noch einmal übertragen."
                    : " und werden übersprungen (--again überträgt sie noch einmal).");
}

ImportTerminalProgress::ImportTerminalProgress(TerminalProgress& terminal,
                                               const InterruptRequest& interrupt,
                                               std::optional<std::string> logFile, bool sendAgain)
    : terminal_(terminal),
      interrupt_(interrupt),
      logFile_(std::move(logFile)),
      sendAgain_(sendAgain) {}

void ImportTerminalProgress::SetStatusText(const std::string& text) {
  // The summary at the end is the command's to print, on standard output.
  if (text.starts_with(kImportingText)) {
    terminal_.SetStatusText(text);
  }
}

void ImportTerminalProgress::SetProgressMaximum(std::int32_t maximum) {
  terminal_.SetProgressMaximum(maximum);
}

void ImportTerminalProgress::SetProgressPosition(std::int32_t position) {
  terminal_.SetProgressPosition(position);
}

void ImportTerminalProgress::StepProgress() {
  terminal_.StepProgress();
}

void ImportTerminalProgress::ShowMessage(const std::string& text) {
  terminal_.ShowLine(OneLine(text));
}

void ImportTerminalProgress::EntryFailed(std::size_t, const std::string&, const std::string& text,
                                         bool) {
  // Every failure is printed, boxes on or off.
  terminal_.ShowItemError(OneLine(text));
}

void ImportTerminalProgress::ShowInformation(const std::string& caption, const std::string& text) {
  terminal_.ShowLine(caption + ": " + OneLine(text));
}

bool ImportTerminalProgress::ConfirmSilentMode(const std::string&) {
  // Nobody is there to answer; the failures are printed either way.
  return true;
}

void ImportTerminalProgress::ProcessPendingEvents() {
  terminal_.RepaintMainWindow();
}

std::optional<std::string> ImportTerminalProgress::ChooseLogFile(const std::string&) {
  // Asked again only when the file could not be written; the run has said why by then.
  if (logOffered_) {
    return std::nullopt;
  }
  logOffered_ = true;
  return logFile_;
}

bool ImportTerminalProgress::StopRequested() {
  return interrupt_.Requested();
}

RerunChoice ImportTerminalProgress::ChooseRerun(const RerunQuestion& question) {
  terminal_.ShowLine(RerunLine(question, sendAgain_));
  return sendAgain_ ? RerunChoice::SendAll : RerunChoice::SkipImported;
}

void ImportTerminalProgress::EntrySkipped(std::size_t, const std::string&) {
  // The count is told before the run and in the summary; the log names each.
}

void ImportTerminalProgress::ShowNote(const std::string& text) {
  terminal_.ShowLine(OneLine(text));
}

}  // namespace ravlen::cli
