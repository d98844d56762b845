#pragma once

// Every message box, question and file dialog of the windows goes through Dialogs, so that tests
// can answer them without a person (DialogScript: SetScripted, ScriptAnswer, Shown). The logic
// reaches them through the view's DialogsView.

#include <optional>
#include <string>
#include <vector>

#include "core/dialog_script.h"
#include "core/main_window_dialogs.h"

class QWidget;

namespace ravlen {

class Dialogs : public WindowDialogs, public DialogScript {
 public:
  // Boxes and dialogs are shown over `parent` (may be null).
  explicit Dialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  // A plain message box with OK.
  void ShowMessage(const std::string& text) override;
  // An information box with a caption and OK.
  void ShowInformation(const std::string& caption, const std::string& text) override;
  // An error box with OK: what escaped a handler.
  void ShowError(const std::string& text) override;
  // An error box with OK and Cancel: an Outlook item that could not be read.
  DialogAnswer ShowItemError(const std::string& text) override;
  // A confirmation box; returns the button pressed (closing the box counts as No or Cancel).
  DialogAnswer Ask(const std::string& caption, const std::string& text,
                   QuestionButtons buttons) override;
  // A save-file dialog offering `fileName`; the chosen path (UTF-8) or nullopt when cancelled.
  std::optional<std::string> AskSaveFileName(const std::string& title, const std::string& fileName,
                                             const std::string& defaultSuffix) override;
  // An open-file dialog; the chosen path (UTF-8) or nullopt when cancelled.
  std::optional<std::string> AskOpenFileName(const std::string& title,
                                             const std::vector<FileFilter>& filters) override;
  // A password, typed without being shown; nullopt when cancelled.
  std::optional<std::string> AskPassword(const std::string& caption,
                                         const std::string& text) override;

 private:
  QWidget* parent_;
};

}  // namespace ravlen
