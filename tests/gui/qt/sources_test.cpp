// The source selection's widgets show what the logic sets: the tabs' texts, the reader's item
// error box, data files opened with the file dialog and the password dialog.

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "window_fixture.h"

namespace ravlen::gui_test {
namespace {

using ::testing::ElementsAre;

class SourcesTest : public WindowTest {
 protected:
  // The sources group is usable once connected and a target line was chosen.
  void ScanAndPickStore() {
    if (!window_->Logic().Connected()) {
      Connect();
      ClickLine(window_->ListBoxPersonal, 0);
    }
    QTest::mouseClick(window_->SrcFoldersScan, Qt::LeftButton);
    Pick(window_->SrcStores, "Persönliche Ordner");
  }
};

struct ReadCase {
  int tab;
  const char* folder;
  const char* label;
};

TEST_F(SourcesTest, EachTabReadsItsKindWithItsTexts) {
  Connect();
  ClickLine(window_->ListBoxPersonal, 0);
  ScanAndPickStore();
  const ReadCase cases[] = {{1, "Kalender", "1 Kalendereintrag"},
                            {2, "Aufgaben", "1 Aufgabe"},
                            {0, "Kontakte", "2 Adressbucheinträge"}};
  for (const ReadCase& c : cases) {
    window_->TabControlZelmo->setCurrentIndex(c.tab);
    // The tab change rebuilt the folder list for the new kind; reading waits for a choice.
    EXPECT_THAT(Items(window_->SrcFolders),
                ElementsAre(std::string(c.folder) + " (" + c.label[0] + ")"));
    EXPECT_FALSE(window_->SrcFoldersRead->isEnabled());
    std::vector<std::string> statuses;
    QObject::connect(window_->StatusBar, &QStatusBar::messageChanged, window_.get(),
                     [&](const QString& text) { statuses.push_back(text.toStdString()); });
    Pick(window_->SrcFolders, c.folder);
    QTest::mouseClick(window_->SrcFoldersRead, Qt::LeftButton);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(
        statuses.front(),
        std::vector<std::string>(
            {"Adressbucheinträge werden vorbereitet...", "Kalendereinträge werden vorbereitet...",
             "Aufgabeneinträge werden vorbereitet..."})[static_cast<std::size_t>(c.tab)]);
    EXPECT_EQ(window_->srcDataLabel->text().toStdString(), c.label);
    window_->StatusBar->disconnect(window_.get());
  }
}

TEST_F(SourcesTest, AnItemThatCannotBeReadIsShownAndTheReadGoesOn) {
  json broken = Contact("Kaputt", "K");
  broken["Birthday"] = "kein Datum";
  UseMailbox(OneStoreMailbox(
      json::array({Folder("Kontakte", 2, json::array({broken, Contact("Gut", "G")}))})));
  ScanAndPickStore();
  Pick(window_->SrcFolders, "Kontakte");
  QTest::mouseClick(window_->SrcFoldersRead, Qt::LeftButton);
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("item error||", 0), 0u) << shown[0];
  EXPECT_EQ(window_->Logic().ItemList().size(), 1u);
}

// An Outlook data file chosen with "Outlook-Datei öffnen..." fills the store list as Outlook's
// stores do, and its folders are read as any others.
TEST_F(SourcesTest, OpenedDataFileIsReadAsOutlooksStores) {
  Connect();
  TMain& w = *window_;
  ClickLine(w.ListBoxPersonal, 0);
  dialogs_.ScriptFileName(std::string(RAVLEN_OUTLOOK_SAMPLES) + "/SampleContacts.pst");
  QTest::mouseClick(w.SrcOpenFile, Qt::LeftButton);
  ASSERT_THAT(Items(w.SrcStores), ElementsAre("Personal folders"));
  Pick(w.SrcStores, "Personal folders");
  EXPECT_THAT(Items(w.SrcFolders), ElementsAre("Contacts (6)"));
  Pick(w.SrcFolders, "Contacts");
  QTest::mouseClick(w.SrcFoldersRead, Qt::LeftButton);
  EXPECT_EQ(w.srcDataLabel->text(), "6 Adressbucheinträge");
  EXPECT_EQ(dialogs_.Shown().back().kind, DialogKind::OpenFile);
}

// The holidays that the sample OST keeps below its calendar are offered by their path and read.
TEST_F(SourcesTest, SubfoldersOfAnOpenedDataFileAreOfferedAndRead) {
  Connect();
  TMain& w = *window_;
  ClickLine(w.ListBoxPersonal, 0);
  dialogs_.ScriptFileName(std::string(RAVLEN_OUTLOOK_SAMPLES) + "/mtnman1965@outlook.com.ost");
  QTest::mouseClick(w.SrcOpenFile, Qt::LeftButton);
  Pick(w.SrcStores, "mtnman1965@outlook.com");
  w.TabControlZelmo->setCurrentIndex(1);
  EXPECT_THAT(Items(w.SrcFolders), ElementsAre("Calendar (2)", "Calendar/Birthdays (0)",
                                               "Calendar/United States holidays (168)"));
  Pick(w.SrcFolders, "Calendar/United States holidays");
  QTest::mouseClick(w.SrcFoldersRead, Qt::LeftButton);
  EXPECT_EQ(w.srcDataLabel->text(), "168 Kalendereinträge");
}

// The password dialog does not show what is typed, and gives it back; cancelled it gives none.
TEST_F(SourcesTest, PasswordDialogIsMasked) {
  dialogs_.SetScripted(false);
  for (const bool accept : {true, false}) {
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString label;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      label = dialog->labelText();
      auto* edit = dialog->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      echo = edit->echoMode();
      QTest::keyClicks(edit, "geheim");
      accept ? dialog->accept() : dialog->reject();
    });
    const std::optional<std::string> given =
        dialogs_.AskPassword(kPasswordCaption, "Das Kennwort ist falsch.");
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_EQ(label, "Das Kennwort ist falsch.");
    EXPECT_EQ(given, accept ? std::optional<std::string>("geheim") : std::nullopt);
  }
}

}  // namespace
}  // namespace ravlen::gui_test
