/*
 * Shows message boxes and file dialogs owned by owner_, and lets tests answer them instead. Each
 * method first calls Record; when that returns true no window opens, and the answer comes from
 * NextAnswer, NextFileName or NextPassword. Win32 button ids are mapped to DialogAnswer values.
 */
#include "gui/win32/dialogs.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "base/utf8_win.h"

namespace ravlen {
namespace {

// The program's title is the caption of boxes that have none of their own.
constexpr const char* kProgramTitle = "Ravlen";

}  // namespace

// Windows labels the buttons in the user's language.
int Dialogs::Box(const std::string& caption, const std::string& text, UINT type) const {
  // MB_SETFOREGROUND is added to every box so that it comes to the front.
  const std::wstring wideCaption = Utf8ToWide(caption.empty() ? kProgramTitle : caption);
  return MessageBoxW(owner_, Utf8ToWide(text).c_str(), wideCaption.c_str(),
                     type | MB_SETFOREGROUND);
}

void Dialogs::ShowMessage(const std::string& text) {
  if (!Record(DialogKind::Message, "", text)) {
    Box("", text, MB_OK);
  }
}

void Dialogs::ShowInformation(const std::string& caption, const std::string& text) {
  if (!Record(DialogKind::Information, caption, text)) {
    Box(caption, text, MB_OK | MB_ICONINFORMATION);
  }
}

void Dialogs::ShowError(const std::string& text) {
  if (!Record(DialogKind::Error, "", text)) {
    Box("", text, MB_OK | MB_ICONERROR);
  }
}

DialogAnswer Dialogs::ShowItemError(const std::string& text) {
  if (Record(DialogKind::ItemError, "", text)) {
    return NextAnswer(DialogAnswer::Ok);
  }
  // OK gives Ok; Cancel, Escape or closing the box all give Cancel.
  return Box("", text, MB_OKCANCEL | MB_ICONERROR) == IDOK ? DialogAnswer::Ok
                                                           : DialogAnswer::Cancel;
}

DialogAnswer Dialogs::Ask(const std::string& caption, const std::string& text,
                          QuestionButtons buttons) {
  const bool yesNo = buttons == QuestionButtons::YesNo;
  if (Record(DialogKind::Question, caption, text)) {
    // NextAnswer is handed No for a Yes/No question and Cancel otherwise, the same answers that
    // closing the box gives.
    return NextAnswer(yesNo ? DialogAnswer::No : DialogAnswer::Cancel);
  }
  // OkCancel and any value not named below keep the OK and Cancel buttons.
  UINT offered = MB_OKCANCEL;
  if (buttons == QuestionButtons::YesNo) {
    offered = MB_YESNO;
  } else if (buttons == QuestionButtons::YesNoCancel) {
    offered = MB_YESNOCANCEL;
  }
  // Closing the box (Escape, the title bar) counts as No or Cancel.
  switch (Box(caption, text, offered | MB_ICONQUESTION)) {
    case IDYES:
      return DialogAnswer::Yes;
    case IDNO:
      return DialogAnswer::No;
    case IDOK:
      return DialogAnswer::Ok;
    default:
      // IDCANCEL lands here: a Yes/No/Cancel or OK/Cancel box gives Cancel, and a closed Yes/No
      // box gives No.
      return yesNo ? DialogAnswer::No : DialogAnswer::Cancel;
  }
}

std::optional<std::string> Dialogs::AskSaveFileName(const std::string& title,
                                                    const std::string& fileName,
                                                    const std::string& defaultSuffix) {
  if (Record(DialogKind::SaveFile, title, fileName)) {
    return NextFileName();
  }
  std::wstring suffix = Utf8ToWide(defaultSuffix);
  // lpstrDefExt takes the suffix without its dot, so ".log" becomes "log".
  if (!suffix.empty() && suffix.front() == L'.') {
    suffix.erase(0, 1);
  }
  const std::wstring wideTitle = Utf8ToWide(title);
  std::vector<wchar_t> path(32768, L'\0');
  const std::wstring offered = Utf8ToWide(fileName);
  // At most one character short of the buffer is copied, so the zeroed last character always ends
  // the string.
  offered.copy(path.data(), std::min(offered.size(), path.size() - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = wideTitle.c_str();
  dialog.lpstrDefExt = suffix.c_str();
  // OFN_OVERWRITEPROMPT asks before replacing a file; OFN_NOCHANGEDIR leaves the process's current
  // directory as it was.
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  // False on Cancel as well as on an error; both give nullopt.
  if (!GetSaveFileNameW(&dialog)) {
    return std::nullopt;
  }
  return WideToUtf8(path.data());
}

std::optional<std::string> Dialogs::AskOpenFileName(const std::string& title,
                                                    const std::vector<FileFilter>& filters) {
  if (Record(DialogKind::OpenFile, title, FilterText(filters))) {
    return NextFileName();
  }
  // "Name (patterns)\0patterns;...\0", ended by a second NUL.
  std::wstring filterText;
  // A filter named "Outlook-Dateien" with "*.pst *.ost" becomes "Outlook-Dateien (*.pst *.ost)",
  // NUL, "*.pst;*.ost", NUL, because the dialog separates patterns with semicolons.
  for (const FileFilter& filter : filters) {
    std::string patterns = filter.patterns;
    std::replace(patterns.begin(), patterns.end(), ' ', ';');
    filterText += Utf8ToWide(filter.name + " (" + filter.patterns + ")");
    filterText += L'\0';
    filterText += Utf8ToWide(patterns);
    filterText += L'\0';
  }
  filterText += L'\0';
  const std::wstring wideTitle = Utf8ToWide(title);
  std::vector<wchar_t> path(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner_;
  dialog.lpstrFilter = filterText.c_str();
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = wideTitle.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) {
    return std::nullopt;
  }
  return WideToUtf8(path.data());
}

std::optional<std::string> Dialogs::AskPassword(const std::string& caption,
                                                const std::string& text) {
  if (Record(DialogKind::Password, caption, text)) {
    return NextPassword();
  }
  return std::nullopt;
}

}  // namespace ravlen
