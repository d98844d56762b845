#pragma once

// Every message box, question and file dialog of the windows goes through Dialogs, so that tests
// can answer them without a person (DialogScript: SetScripted, ScriptAnswer, Shown).

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/dialog_script.h"
#include "core/main_window_view.h"

namespace ravlen {

class Dialogs : public DialogScript {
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
  // An open dialog; the chosen path (UTF-8) or nullopt when cancelled.
  std::optional<std::string> AskOpenFileName(const std::string& title,
                                             const std::vector<FileFilter>& filters);
  // This build reads no protected data files: the password dialog is recorded and, unless
  // scripted, answers as cancelled.
  std::optional<std::string> AskPassword(const std::string& caption, const std::string& text);

 private:
  int Box(const std::string& caption, const std::string& text, UINT type) const;

  HWND owner_;
};

}  // namespace ravlen
