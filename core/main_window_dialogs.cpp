/*
 * DialogsView forwards each call to the WindowDialogs reference given at construction, so a front
 * end supplies only the toolkit calls. ShowBox is the one method with logic. It turns a BoxKind
 * into one of four calls, and only ItemError passes back the user's answer. The other methods
 * return the dialog's result unchanged, with nullopt for a cancelled file or password dialog.
 */
#include "core/main_window_dialogs.h"

namespace ravlen {

DialogAnswer DialogsView::ShowBox(BoxKind kind, const std::string& caption,
                                  const std::string& text) {
  switch (kind) {
    case BoxKind::Message:
      dialogs_.ShowMessage(text);
      break;
    case BoxKind::Information:
      dialogs_.ShowInformation(caption, text);
      break;
    case BoxKind::Error:
      dialogs_.ShowError(text);
      break;
    case BoxKind::ItemError:
      // Only this kind has a choice to report, OK or Cancel, so its answer is returned as it
      // stands.
      return dialogs_.ShowItemError(text);
  }
  // Message, Information, Error, and any value the switch does not match, report Ok.
  return DialogAnswer::Ok;
}

DialogAnswer DialogsView::Ask(const std::string& caption, const std::string& text,
                              QuestionButtons buttons) {
  return dialogs_.Ask(caption, text, buttons);
}

std::optional<std::string> DialogsView::ChooseSaveFile(const std::string& title,
                                                       const std::string& fileName,
                                                       const std::string& defaultSuffix) {
  return dialogs_.AskSaveFileName(title, fileName, defaultSuffix);
}

std::optional<std::string> DialogsView::ChooseOpenFile(const std::string& title,
                                                       const std::vector<FileFilter>& filters) {
  return dialogs_.AskOpenFileName(title, filters);
}

std::optional<std::string> DialogsView::AskPassword(const std::string& caption,
                                                    const std::string& text) {
  return dialogs_.AskPassword(caption, text);
}

}  // namespace ravlen
