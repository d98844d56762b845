#pragma once

// The window's boxes and dialogs as one interface that each toolkit's Dialogs implements, and
// the one place where the logic's box kinds are turned into those calls (DialogsView). A front
// end's view derives from DialogsView and so writes none of that forwarding itself.

#include <optional>
#include <string>
#include <vector>

#include "core/main_window_view.h"

namespace ravlen {

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;

  // A plain box with OK and the program's title.
  virtual void ShowMessage(const std::string& text) = 0;
  // A box with a caption and OK.
  virtual void ShowInformation(const std::string& caption, const std::string& text) = 0;
  // An error box with OK: what escaped a handler.
  virtual void ShowError(const std::string& text) = 0;
  // An error box with OK and Cancel: an Outlook item that could not be read.
  virtual DialogAnswer ShowItemError(const std::string& text) = 0;
  // A question; closing it counts as No (YesNo) or Cancel (OkCancel, YesNoCancel).
  virtual DialogAnswer Ask(const std::string& caption, const std::string& text,
                           QuestionButtons buttons) = 0;
  // The save dialog offering `fileName`: the chosen path (UTF-8), or nullopt when cancelled.
  virtual std::optional<std::string> AskSaveFileName(const std::string& title,
                                                     const std::string& fileName,
                                                     const std::string& defaultSuffix) = 0;
  // The open dialog: the chosen path (UTF-8), or nullopt when cancelled.
  virtual std::optional<std::string> AskOpenFileName(const std::string& title,
                                                     const std::vector<FileFilter>& filters) = 0;
  // A password typed without being shown; nullopt when cancelled.
  virtual std::optional<std::string> AskPassword(const std::string& caption,
                                                 const std::string& text) = 0;
};

// A view whose boxes and dialogs are those of a WindowDialogs.
class DialogsView : public MainWindowView {
 public:
  explicit DialogsView(WindowDialogs& dialogs) : dialogs_(dialogs) {}

  DialogAnswer ShowBox(BoxKind kind, const std::string& caption, const std::string& text) final;
  DialogAnswer Ask(const std::string& caption, const std::string& text,
                   QuestionButtons buttons) final;
  std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& fileName,
                                            const std::string& defaultSuffix) final;
  std::optional<std::string> ChooseOpenFile(const std::string& title,
                                            const std::vector<FileFilter>& filters) final;
  std::optional<std::string> AskPassword(const std::string& caption, const std::string& text) final;

 private:
  WindowDialogs& dialogs_;
};

}  // namespace ravlen
