#pragma once

// Every message box, question and file dialog of the windows goes through Dialogs, so that tests
// can answer them without a person: in scripted mode nothing is shown, the next answer and the
// next file name come from a queue, and every dialog is recorded for the test to read back.

#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/main_window_view.h"

namespace ravlen {

enum class DialogKind { Message, Information, Error, ItemError, Question, SaveFile };

struct ShownDialog {
  DialogKind kind;
  std::string caption;
  std::string text;  // for SaveFile: the file name offered
};

class Dialogs {
 public:
  // Boxes and dialogs are owned by `owner` (may be null).
  explicit Dialogs(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }

  // A plain message box with OK and the program's title.
  void ShowMessage(const std::string& text);
  // An information box with a caption and OK.
  void ShowInformation(const std::string& caption, const std::string& text);
  // An error box with OK: what escaped a handler.
  void ShowError(const std::string& text);
  // An error box with OK and Cancel: an Outlook item that could not be read.
  DialogAnswer ShowItemError(const std::string& text);
  // A question; returns the button pressed (closing the box counts as No or Cancel).
  DialogAnswer Ask(const std::string& caption, const std::string& text, QuestionButtons buttons);
  // A save dialog offering `fileName`; the chosen path (UTF-8) or nullopt when cancelled.
  std::optional<std::string> AskSaveFileName(const std::string& title, const std::string& fileName,
                                             const std::string& defaultSuffix);

  // Scripting, for tests. While scripted, boxes with one button take no answer, the questions
  // and item error boxes take the next scripted answer (without one: No, Cancel or OK), and the
  // save dialog the next scripted file name (without one: cancelled).
  void SetScripted(bool scripted) { scripted_ = scripted; }
  bool Scripted() const { return scripted_; }
  void ScriptAnswer(DialogAnswer answer) { answers_.push_back(answer); }
  void ScriptFileName(std::optional<std::string> path) { fileNames_.push_back(std::move(path)); }
  const std::vector<ShownDialog>& Shown() const { return shown_; }
  void ClearShown() { shown_.clear(); }

 private:
  DialogAnswer NextAnswer(DialogAnswer unscripted);
  int Box(const std::string& caption, const std::string& text, UINT type) const;

  HWND owner_;
  bool scripted_ = false;
  std::deque<DialogAnswer> answers_;
  std::deque<std::optional<std::string>> fileNames_;
  std::vector<ShownDialog> shown_;
};

}  // namespace ravlen
