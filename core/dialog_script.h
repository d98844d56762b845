#pragma once

// What every front end's dialog wrapper shares, so that tests can answer its boxes without a
// person: while a test scripts them nothing is shown, each box and dialog is recorded for the
// test to read back, and the next answer, file name or password comes from a queue. Unscripted,
// nothing is kept: the boxes hold the person's own texts.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/main_window_view.h"

namespace ravlen {

enum class DialogKind {
  Message,
  Information,
  Error,
  ItemError,
  Question,
  SaveFile,
  OpenFile,
  Password,
};

struct ShownDialog {
  DialogKind kind;
  std::string caption;
  std::string text;  // for SaveFile: the file name offered; for OpenFile: the filters
};

class DialogScript {
 public:
  // While scripted, boxes with one button take no answer, the questions and item error boxes
  // take the next scripted answer (without one: No, Cancel or OK), and the save dialog the next
  // scripted file name (without one: cancelled), as does the open dialog; the password dialog
  // takes the next scripted password (without one: cancelled).
  // Leaving scripted mode forgets what was recorded.
  void SetScripted(bool scripted);
  bool Scripted() const { return scripted_; }
  void ScriptAnswer(DialogAnswer answer) { answers_.push_back(answer); }
  void ScriptFileName(std::optional<std::string> path) { fileNames_.push_back(std::move(path)); }
  void ScriptPassword(std::optional<std::string> password) {
    passwords_.push_back(std::move(password));
  }
  const std::vector<ShownDialog>& Shown() const { return shown_; }
  void ClearShown() { shown_.clear(); }

 protected:
  // While scripted, notes the box or dialog and returns true: it is not to be shown.
  bool Record(DialogKind kind, const std::string& caption, const std::string& text);
  DialogAnswer NextAnswer(DialogAnswer unscripted);
  std::optional<std::string> NextFileName();
  std::optional<std::string> NextPassword();
  // "Outlook-Dateien (*.pst *.ost);;Alle Dateien (*)", as the open dialogs name their filters.
  static std::string FilterText(const std::vector<FileFilter>& filters);

 private:
  bool scripted_ = false;
  std::deque<DialogAnswer> answers_;
  std::deque<std::optional<std::string>> fileNames_;
  std::deque<std::optional<std::string>> passwords_;
  std::vector<ShownDialog> shown_;
};

}  // namespace ravlen
