// The Outlook source selection: scan, store, folder and read.

#include <QTest>

#include "window_fixture.h"

namespace ravlen::gui_test {
namespace {

using ::testing::ElementsAre;

class SourcesTest : public WindowTest {
 protected:
  // The sources group is usable once connected and a target line was chosen.
  void ScanAndPickStore() {
    if (!window_->Connected()) {
      Connect();
      ClickLine(window_->ListBoxPersonal, 0);
    }
    QTest::mouseClick(window_->SrcFoldersScan, Qt::LeftButton);
    Pick(window_->SrcStores, "Persönliche Ordner");
  }
};

TEST_F(SourcesTest, ScanStoreFolderAndRead) {
  UseMailbox(test::Mailbox({test::Store(
      "Postfach Erika", {Folder("Kontakte", 2, {Contact("A", "a"), Contact("B", "b")}),
                         Folder("Lieferanten", 2, {Contact("C", "c")}), Folder("Kalender", 1)})}));
  Connect();
  TMain& w = *window_;
  ClickLine(w.ListBoxPersonal, 0);
  QTest::mouseClick(w.SrcFoldersScan, Qt::LeftButton);
  EXPECT_TRUE(w.SrcStores->isEnabled());
  EXPECT_THAT(Items(w.SrcStores), ElementsAre("Postfach Erika"));
  EXPECT_EQ(w.SrcStores->currentIndex(), -1) << "no store is preselected";

  Pick(w.SrcStores, "Postfach Erika");
  EXPECT_THAT(Items(w.SrcFolders), ElementsAre("Kontakte (2)", "Lieferanten (1)"));
  EXPECT_TRUE(w.SrcFolders->isEnabled());
  EXPECT_EQ(w.SrcFolders->currentIndex(), -1);
  EXPECT_FALSE(w.SrcFoldersRead->isEnabled());

  Pick(w.SrcFolders, "Lieferanten");
  ASSERT_TRUE(w.SrcFoldersRead->isEnabled());
  QTest::mouseClick(w.SrcFoldersRead, Qt::LeftButton);
  EXPECT_EQ(w.srcDataLabel->text().toStdString(), "1 Adressbucheinträge");
  EXPECT_EQ(w.ItemList.size(), 1u);
  EXPECT_TRUE(w.srcImportButton->isEnabled());
  EXPECT_EQ(w.ImportProgressBar->value(), 0);
}

struct ReadCase {
  int tab;
  const char* folder;
  const char* label;
};

TEST_F(SourcesTest, EachTabReadsItsKindWithItsTexts) {
  Connect();
  ClickLine(window_->ListBoxPersonal, 0);
  ScanAndPickStore();
  const ReadCase cases[] = {{1, "Kalender", "1 Kalendereinträge"},
                            {2, "Aufgaben", "1 Aufgaben"},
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

TEST_F(SourcesTest, StoreWithoutFoldersOfTheKindOffersNone) {
  UseMailbox(OneStoreMailbox(json::array({Folder("Posteingang", 0), Folder("Kalender", 1)})));
  ScanAndPickStore();
  EXPECT_EQ(window_->SrcFolders->count(), 0);
  EXPECT_FALSE(window_->SrcFolders->isEnabled());
  EXPECT_FALSE(window_->SrcFoldersRead->isEnabled());
}

TEST_F(SourcesTest, TabChangeWhileNotConnectedStillRebuildsTheFolderList) {
  ScanAndPickStore();
  Pick(window_->SrcFolders, "Kontakte");
  QTest::mouseClick(window_->SrcFoldersRead, Qt::LeftButton);
  window_->ToolButtonZelmoDisconnect->trigger();
  ASSERT_FALSE(window_->Connected());
  window_->TabControlZelmo->setCurrentIndex(2);
  EXPECT_THAT(Items(window_->SrcFolders), ElementsAre("Aufgaben (1)"));
  EXPECT_TRUE(window_->ItemList.empty());
}

TEST_F(SourcesTest, ANewScanDisablesReadingUntilAFolderIsChosenAgain) {
  ReadyToImport(0, "Kontakte");
  TMain& w = *window_;
  QTest::mouseClick(w.SrcFoldersScan, Qt::LeftButton);
  EXPECT_FALSE(w.SrcFoldersRead->isEnabled());
  EXPECT_FALSE(w.SrcFolders->isEnabled());
  EXPECT_EQ(w.SrcFolders->count(), 0);
  EXPECT_EQ(w.srcDataLabel->text().toStdString(), "2 Adressbucheinträge");
  Pick(w.SrcStores, "Persönliche Ordner");
  Pick(w.SrcFolders, "Kontakte");
  EXPECT_TRUE(w.SrcFoldersRead->isEnabled());
}

TEST_F(SourcesTest, ReadingWithoutATargetWaitsForOneBeforeImporting) {
  Connect();
  TMain& w = *window_;
  w.GroupBoxSources->setEnabled(true);  // as after a target chosen and the lists rebuilt
  ScanAndPickStore();
  Pick(w.SrcFolders, "Kontakte");
  QTest::mouseClick(w.SrcFoldersRead, Qt::LeftButton);
  EXPECT_EQ(w.ItemList.size(), 2u);
  EXPECT_FALSE(w.srcImportButton->isEnabled());
  ClickLine(w.ListBoxShared, 0);
  EXPECT_TRUE(w.srcImportButton->isEnabled());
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
  EXPECT_EQ(window_->ItemList.size(), 1u);
}

TEST_F(SourcesTest, ExitEndsTheOutlookSessionOnlyWhenOneIsOpen) {
  // A scan that finds no store leaves the stores list disabled: nothing to end at exit.
  UseMailbox(json{{"version", "16.0.0.10827"}, {"stores", json::array()}});
  Connect();
  ClickLine(window_->ListBoxPersonal, 0);
  QTest::mouseClick(window_->SrcFoldersScan, Qt::LeftButton);
  EXPECT_FALSE(window_->OutlookSessionOpen());
  UseMailbox(SmallMailbox());
  QTest::mouseClick(window_->SrcFoldersScan, Qt::LeftButton);
  EXPECT_TRUE(window_->OutlookSessionOpen());
  window_.reset();  // ends the session; a later scan by a new window connects anew
  window_ = std::make_unique<TMain>(dialogs_, Options());
  window_->GroupBoxSources->setEnabled(true);
  QTest::mouseClick(window_->SrcFoldersScan, Qt::LeftButton);
  EXPECT_THAT(Items(window_->SrcStores), ElementsAre("Persönliche Ordner"));
}

}  // namespace
}  // namespace ravlen::gui_test
