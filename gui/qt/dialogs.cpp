/*
 * Each method first offers its kind, caption and text to Record from DialogScript. When Record
 * takes the call, the scripted answer from NextAnswer, NextFileName or NextPassword is returned
 * and no window appears. Otherwise a modal Qt box or dialog opens over parent_, and its result is
 * turned into the program's own types. Text crosses between std::string and QString as UTF-8 in
 * both directions.
 */
#include "gui/qt/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace ravlen {
namespace {

// Reads exactly text.size() bytes as UTF-8.
QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The program's title is the caption of boxes that have none of their own.
QString Title(const std::string& caption) {
  // An empty caption, which ShowMessage and ShowError always pass, gives the application's name.
  return caption.empty() ? QApplication::applicationName() : Q(caption);
}

}  // namespace

void Dialogs::ShowMessage(const std::string& text) {
  if (Record(DialogKind::Message, "", text)) {
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, Title(""), Q(text), QMessageBox::Ok, parent_);
  box.exec();
}

void Dialogs::ShowInformation(const std::string& caption, const std::string& text) {
  if (Record(DialogKind::Information, caption, text)) {
    return;
  }
  QMessageBox::information(parent_, Title(caption), Q(text), QMessageBox::Ok);
}

void Dialogs::ShowError(const std::string& text) {
  if (Record(DialogKind::Error, "", text)) {
    return;
  }
  QMessageBox::critical(parent_, Title(""), Q(text), QMessageBox::Ok);
}

DialogAnswer Dialogs::ShowItemError(const std::string& text) {
  if (Record(DialogKind::ItemError, "", text)) {
    return NextAnswer(DialogAnswer::Ok);
  }
  // Any result but OK, including closing the box, counts as Cancel.
  return QMessageBox::critical(parent_, Title(""), Q(text),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok
             ? DialogAnswer::Ok
             : DialogAnswer::Cancel;
}

DialogAnswer Dialogs::Ask(const std::string& caption, const std::string& text,
                          QuestionButtons buttons) {
  const bool yesNo = buttons == QuestionButtons::YesNo;
  if (Record(DialogKind::Question, caption, text)) {
    // The answer passed here is the same one a closed box gives below: No for YesNo, Cancel
    // otherwise.
    return NextAnswer(yesNo ? DialogAnswer::No : DialogAnswer::Cancel);
  }
  // OkCancel, and any value the two branches below do not catch, offer OK and Cancel.
  QMessageBox::StandardButtons offered = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == QuestionButtons::YesNo) {
    offered = QMessageBox::Yes | QMessageBox::No;
  } else if (buttons == QuestionButtons::YesNoCancel) {
    offered = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  QMessageBox box(QMessageBox::Question, Title(caption), Q(text), offered, parent_);
  // Closing the box (Escape, the title bar) counts as No or Cancel.
  box.setEscapeButton(yesNo ? QMessageBox::No : QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return DialogAnswer::Yes;
    case QMessageBox::No:
      return DialogAnswer::No;
    case QMessageBox::Ok:
      return DialogAnswer::Ok;
    // This covers Cancel and, because of the escape button, a closed box. For YesNo it also maps
    // anything unexpected to No.
    default:
      return yesNo ? DialogAnswer::No : DialogAnswer::Cancel;
  }
}

std::optional<std::string> Dialogs::AskSaveFileName(const std::string& title,
                                                    const std::string& fileName,
                                                    const std::string& defaultSuffix) {
  if (Record(DialogKind::SaveFile, title, fileName)) {
    // The scripted record carries the proposed file name as its text, so a test can check what was
    // offered.
    return NextFileName();
  }
  QFileDialog dialog(parent_, Q(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(Q(defaultSuffix));
  dialog.selectFile(Q(fileName));
  // An accepted dialog that still has no selected file counts as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> Dialogs::AskOpenFileName(const std::string& title,
                                                    const std::vector<FileFilter>& filters) {
  // The filter text is built before Record, so scripted runs record the same string the dialog
  // would show.
  const std::string filterText = FilterText(filters);
  if (Record(DialogKind::OpenFile, title, filterText)) {
    return NextFileName();
  }
  QFileDialog dialog(parent_, Q(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(Q(filterText));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> Dialogs::AskPassword(const std::string& caption,
                                                const std::string& text) {
  if (Record(DialogKind::Password, caption, text)) {
    return NextPassword();
  }
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(Title(caption));
  dialog.setLabelText(Q(text));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextEchoMode(QLineEdit::Password);
  // An accepted empty entry returns an empty string, not nullopt, so a blank password can be told
  // apart from a cancel.
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return dialog.textValue().toStdString();
}

}  // namespace ravlen
