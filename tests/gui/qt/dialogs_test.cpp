// The question boxes as Qt shows them, answered by pressing their buttons: the three-button
// question of a re-run (Ja, Nein, Abbrechen), and closing it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "gui/qt/dialogs.h"
#include "gui/qt/german_texts.h"

namespace ravlen::gui_test {
namespace {

struct Pressed {
  QStringList buttons;  // the buttons the box offered
  QString caption, text;
};

// Asks with `buttons` and, once the box is up, presses `button` (or Escape when it is
// NoButton); returns the answer and what the box showed.
DialogAnswer AskAndPress(QuestionButtons buttons, QMessageBox::StandardButton button,
                         Pressed& seen) {
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.caption = box->windowTitle();
    seen.text = box->text();
    for (QAbstractButton* b : box->buttons()) {
      seen.buttons << QString::number(box->standardButton(b));
    }
    if (button == QMessageBox::NoButton) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else {
      box->button(button)->click();
    }
  });
  Dialogs dialogs;
  return dialogs.Ask("Erneuter Import", "1 von 2 Einträgen? Ä", buttons);
}

TEST(DialogsTest, TheThreeButtonQuestionAnswersWithTheButtonPressed) {
  const struct {
    QMessageBox::StandardButton press;
    DialogAnswer answer;
  } cases[] = {
      {QMessageBox::Yes, DialogAnswer::Yes},
      {QMessageBox::No, DialogAnswer::No},
      {QMessageBox::Cancel, DialogAnswer::Cancel},
      {QMessageBox::NoButton, DialogAnswer::Cancel},  // closed with Escape
  };
  for (const auto& c : cases) {
    Pressed seen;
    EXPECT_EQ(AskAndPress(QuestionButtons::YesNoCancel, c.press, seen), c.answer) << c.press;
    EXPECT_EQ(seen.caption.toStdString(), "Erneuter Import");
    EXPECT_EQ(seen.text.toStdString(), "1 von 2 Einträgen? Ä");
    QStringList expected = {QString::number(QMessageBox::Yes), QString::number(QMessageBox::No),
                            QString::number(QMessageBox::Cancel)};
    seen.buttons.sort();
    expected.sort();
    EXPECT_EQ(seen.buttons, expected);
  }
  // The two-button questions keep their answers; closing a Yes/No question is No.
  Pressed seen;
  EXPECT_EQ(AskAndPress(QuestionButtons::YesNo, QMessageBox::NoButton, seen), DialogAnswer::No);
  EXPECT_EQ(seen.buttons.size(), 2);
  EXPECT_EQ(AskAndPress(QuestionButtons::OkCancel, QMessageBox::Ok, seen), DialogAnswer::Ok);
}

// Qt's own buttons read German once its translations are installed (the system's, or the copy
// that comes with the program).
TEST(DialogsTest, QtsOwnTextsAreGerman) {
  if (!InstallGermanTexts(*qApp)) {
    GTEST_SKIP() << "no qtbase_de.qm on this machine (qt6-translations-l10n)";
  }
  QMessageBox box(QMessageBox::Question, "Ravlen", "?", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Abbrechen");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Suchen in:");
}

}  // namespace
}  // namespace ravlen::gui_test
