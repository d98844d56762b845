// The Outlook source selection: scan, store, folder and read.

#include "tests/core/main_window_fixture.h"

namespace ravlen::window_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SourcesTest : public MainWindowTest {
 protected:
  // The sources group is usable once connected and a target line was chosen.
  void ScanAndPickStore() {
    if (!logic_->Connected()) {
      Connect();
      ClickLine(C::ListBoxPersonal, 0);
    }
    logic_->SrcFoldersScanClick();
    Pick(C::SrcStores, "Persönliche Ordner");
  }
};

TEST_F(SourcesTest, ScanStoreFolderAndRead) {
  UseMailbox(test::Mailbox({test::Store(
      "Postfach Erika", {Folder("Kontakte", 2, {Contact("A", "a"), Contact("B", "b")}),
                         Folder("Lieferanten", 2, {Contact("C", "c")}), Folder("Kalender", 1)})}));
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  logic_->SrcFoldersScanClick();
  EXPECT_TRUE(view_.Enabled(C::SrcStores));
  EXPECT_TRUE(logic_->OutlookSessionOpen());
  EXPECT_THAT(view_.Items(C::SrcStores), ElementsAre("Postfach Erika"));
  EXPECT_EQ(view_.Selection(C::SrcStores), -1) << "no store is preselected";

  Pick(C::SrcStores, "Postfach Erika");
  EXPECT_THAT(view_.Items(C::SrcFolders), ElementsAre("Kontakte (2)", "Lieferanten (1)"));
  EXPECT_TRUE(view_.Enabled(C::SrcFolders));
  EXPECT_EQ(view_.Selection(C::SrcFolders), -1);
  EXPECT_FALSE(view_.Enabled(C::SrcFoldersRead));

  Pick(C::SrcFolders, "Lieferanten");
  ASSERT_TRUE(view_.Enabled(C::SrcFoldersRead));
  logic_->SrcFoldersReadClick();
  EXPECT_EQ(view_.Text(C::srcDataLabel), "1 Adressbucheinträge");
  EXPECT_EQ(logic_->ItemList().size(), 1u);
  EXPECT_TRUE(view_.Enabled(C::srcImportButton));
  EXPECT_EQ(view_.progressPosition, 0);
  EXPECT_GT(view_.repaints, 0) << "the window is drawn while the folder is read";
}

struct ReadCase {
  int tab;
  const char* folder;
  const char* label;
};

TEST_F(SourcesTest, EachTabReadsItsKindWithItsTexts) {
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  ScanAndPickStore();
  const ReadCase cases[] = {{1, "Kalender", "1 Kalendereinträge"},
                            {2, "Aufgaben", "1 Aufgaben"},
                            {0, "Kontakte", "2 Adressbucheinträge"}};
  for (const ReadCase& c : cases) {
    SelectTab(c.tab);
    // The tab change rebuilt the folder list for the new kind; reading waits for a choice.
    EXPECT_THAT(view_.Items(C::SrcFolders),
                ElementsAre(std::string(c.folder) + " (" + c.label[0] + ")"));
    EXPECT_FALSE(view_.Enabled(C::SrcFoldersRead));
    Pick(C::SrcFolders, c.folder);
    view_.statuses.clear();
    logic_->SrcFoldersReadClick();
    ASSERT_FALSE(view_.statuses.empty());
    EXPECT_EQ(
        view_.statuses.front(),
        std::vector<std::string>(
            {"Adressbucheinträge werden vorbereitet...", "Kalendereinträge werden vorbereitet...",
             "Aufgabeneinträge werden vorbereitet..."})[static_cast<std::size_t>(c.tab)]);
    EXPECT_EQ(view_.Text(C::srcDataLabel), c.label);
  }
}

TEST_F(SourcesTest, StoreWithoutFoldersOfTheKindOffersNone) {
  UseMailbox(OneStoreMailbox(json::array({Folder("Posteingang", 0), Folder("Kalender", 1)})));
  ScanAndPickStore();
  EXPECT_TRUE(view_.Items(C::SrcFolders).empty());
  EXPECT_FALSE(view_.Enabled(C::SrcFolders));
  EXPECT_FALSE(view_.Enabled(C::SrcFoldersRead));
}

TEST_F(SourcesTest, TabChangeWhileNotConnectedStillRebuildsTheFolderList) {
  ScanAndPickStore();
  Pick(C::SrcFolders, "Kontakte");
  logic_->SrcFoldersReadClick();
  logic_->ToolButtonZelmoDisconnectClick();
  ASSERT_FALSE(logic_->Connected());
  SelectTab(2);
  EXPECT_THAT(view_.Items(C::SrcFolders), ElementsAre("Aufgaben (1)"));
  EXPECT_TRUE(logic_->ItemList().empty());
}

TEST_F(SourcesTest, ANewScanDisablesReadingUntilAFolderIsChosenAgain) {
  ReadyToImport(0, "Kontakte");
  logic_->SrcFoldersScanClick();
  EXPECT_FALSE(view_.Enabled(C::SrcFoldersRead));
  EXPECT_FALSE(view_.Enabled(C::SrcFolders));
  EXPECT_TRUE(view_.Items(C::SrcFolders).empty());
  EXPECT_EQ(view_.Text(C::srcDataLabel), "2 Adressbucheinträge");
  Pick(C::SrcStores, "Persönliche Ordner");
  Pick(C::SrcFolders, "Kontakte");
  EXPECT_TRUE(view_.Enabled(C::SrcFoldersRead));
}

TEST_F(SourcesTest, ReadingWithoutATargetWaitsForOneBeforeImporting) {
  Connect();
  // A target chosen and the lists rebuilt: the sources group stays usable without a target.
  ClickLine(C::ListBoxPersonal, 0);
  logic_->CheckBoxDeletedFolderChange(true);
  ASSERT_EQ(logic_->SelectedRow(C::ListBoxPersonal), -1);
  ScanAndPickStore();
  Pick(C::SrcFolders, "Kontakte");
  logic_->SrcFoldersReadClick();
  EXPECT_EQ(logic_->ItemList().size(), 2u);
  EXPECT_FALSE(view_.Enabled(C::srcImportButton));
  ClickLine(C::ListBoxShared, 0);
  EXPECT_TRUE(view_.Enabled(C::srcImportButton));
}

TEST_F(SourcesTest, AnItemThatCannotBeReadIsShownAndTheReadGoesOn) {
  json broken = Contact("Kaputt", "K");
  broken["Birthday"] = "kein Datum";
  UseMailbox(OneStoreMailbox(
      json::array({Folder("Kontakte", 2, json::array({broken, Contact("Gut", "G")}))})));
  ScanAndPickStore();
  Pick(C::SrcFolders, "Kontakte");
  logic_->SrcFoldersReadClick();
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("item error||", 0), 0u) << shown[0];
  EXPECT_EQ(logic_->ItemList().size(), 1u);
}

TEST_F(SourcesTest, ExitEndsTheOutlookSessionOnlyWhenOneIsOpen) {
  // A scan that finds no store leaves the stores list disabled: nothing to end at exit.
  UseMailbox(json{{"version", "16.0.0.10827"}, {"stores", json::array()}});
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  logic_->SrcFoldersScanClick();
  EXPECT_FALSE(logic_->OutlookSessionOpen());
  EXPECT_FALSE(view_.Enabled(C::SrcStores));
  UseMailbox(SmallMailbox());
  logic_->SrcFoldersScanClick();
  EXPECT_TRUE(logic_->OutlookSessionOpen());
  NewWindow();  // ends the session; a later scan by a new window connects anew
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  logic_->SrcFoldersScanClick();
  EXPECT_THAT(view_.Items(C::SrcStores), ElementsAre("Persönliche Ordner"));
}

// Without a reachable Outlook the scan says why and offers no stores.
TEST_F(SourcesTest, AnUnreachableOutlookSaysWhy) {
  logic_->SetOutlookSource(OutlookSource::ForFile((dir_ / "fehlt.json").string()));
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  view_.shown.clear();
  logic_->SrcFoldersScanClick();
  ASSERT_EQ(view_.shown.size(), 1u);
  EXPECT_THAT(view_.shown[0], StartsWith("error||Outlook is not reachable: "));
  EXPECT_THAT(view_.shown[0], HasSubstr("fehlt.json"));
  EXPECT_FALSE(logic_->OutlookSessionOpen());
  EXPECT_FALSE(view_.Enabled(C::SrcStores));
}

}  // namespace
}  // namespace ravlen::window_test
