#pragma once

// Every message box, question and file dialog of the windows goes through Dialogs, so that tests
// can answer them without a person (DialogScript: SetScripted, ScriptAnswer, Shown). The logic
// reaches them through the view's DialogsView.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/dialog_script.h"
#include "core/main_window_dialogs.h"

namespace ravlen {

class Dialogs : public WindowDialogs, public DialogScript {
 public:
  // Boxes and dialogs are owned by `owner` (may be null).
  explicit Dialogs(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }

  // A plain message box with OK and the program's title.
  void ShowMessage(const std::string& text) override;
  // An information box with a caption and OK.
  void ShowInformation(const std::string& caption, const std::string& text) override;
  // An error box with OK: what escaped a handler.
  void ShowError(const std::string& text) override;
  // An error box with OK and Cancel: an Outlook item that could not be read.
  DialogAnswer ShowItemError(const std::string& text) override;
  // A question; returns the button pressed (closing the box counts as No or Cancel).
  DialogAnswer Ask(const std::string& caption, const std::string& text,
                   QuestionButtons buttons) override;
  // A save dialog offering `fileName`; the chosen path (UTF-8) or nullopt when cancelled.
  std::optional<std::string> AskSaveFileName(const std::string& title, const std::string& fileName,
                                             const std::string& defaultSuffix) override;
  // An open dialog; the chosen path (UTF-8) or nullopt when cancelled.
  std::optional<std::string> AskOpenFileName(const std::string& title,
                                             const std::vector<FileFilter>& filters) override;
  // This build reads no protected data files: the password dialog is recorded and, unless
  // scripted, answers as cancelled.
  std::optional<std::string> AskPassword(const std::string& caption,
                                         const std::string& text) override;

 private:
  int Box(const std::string& caption, const std::string& text, UINT type) const;

  HWND owner_;
};

}  // namespace ravlen
