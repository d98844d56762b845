// The Outlook source selection: scan, store, folder and read.

#include "tests/core/main_window_fixture.h"
#include "tests/support/protected_data_file.h"

namespace ravlen::window_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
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
  EXPECT_EQ(view_.Selection(C::SrcStores), 0) << "the only store is chosen at once";
  EXPECT_THAT(view_.Items(C::SrcFolders), ElementsAre("Kontakte (2)", "Lieferanten (1)"));
  EXPECT_TRUE(view_.Enabled(C::SrcFolders));
  EXPECT_EQ(view_.Selection(C::SrcFolders), -1);
  EXPECT_FALSE(view_.Enabled(C::SrcFoldersRead));

  Pick(C::SrcFolders, "Lieferanten");
  ASSERT_TRUE(view_.Enabled(C::SrcFoldersRead));
  logic_->SrcFoldersReadClick();
  EXPECT_EQ(view_.Text(C::srcDataLabel), "1 Adressbucheintrag");
  EXPECT_EQ(logic_->ItemList().size(), 1u);
  EXPECT_TRUE(view_.Enabled(C::srcImportButton));
  EXPECT_EQ(view_.progressPosition, 0);
  EXPECT_GT(view_.repaints, 0) << "the window is drawn while the folder is read";
}

// The count after a read is of Outlook items: a picture goes with its contact, a changed
// occurrence is an item, and what will not be imported is named; one is said in the singular.
TEST_F(SourcesTest, TheCountIsOfOutlookItems) {
  // The demo mailbox where it lies, beside its pictures.
  logic_->SetOutlookSource(OutlookSource::ForFile(test::DemoMailbox().string()));
  const struct {
    int tab;
    const char* folder;
    const char* label;
  } cases[] = {
      {0, "Kontakte (", "28 Adressbucheinträge (5 mit Bild)"},
      {0, "Kontakte/Lieferanten", "1 Adressbucheintrag"},
      {1, "Kalender (", "28 Kalendereinträge (1 gelöscht)"},
      {2, "Aufgaben (", "10 Aufgaben"},
  };
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    SelectTab(c.tab);
    EXPECT_EQ(view_.Text(C::srcDataLabel), "Keine Daten geladen") << "nothing read on this tab";
    ClickLine(C::ListBoxPersonal, 0);
    logic_->SrcFoldersScanClick();
    Pick(C::SrcStores, "Persönliche Ordner");
    Pick(C::SrcFolders, c.folder);
    logic_->SrcFoldersReadClick();
    EXPECT_EQ(view_.Text(C::srcDataLabel), c.label);
  }
}

// Each tab offers the folders of its kind at every depth, by their paths, below folders of any
// kind; reading one reads that folder only.
TEST_F(SourcesTest, SubfoldersOfTheTabsKindAreOfferedByTheirPaths) {
  json inbox = Folder("Posteingang", 0);
  inbox["folders"] = json::array({Folder("Familie", 2, {Contact("F", "f"), Contact("G", "g")})});
  json suppliers = Folder("Lieferanten", 2, {Contact("L", "l")});
  suppliers["folders"] = json::array({Folder("Termine", 1)});
  json contacts = Folder("Kontakte", 2, {Contact("A", "a")});
  contacts["folders"] = json::array({suppliers});
  json calendar = Folder("Kalender", 1);
  calendar["folders"] = json::array({Folder("Feiertage", 1, {test::Appointment()})});
  UseMailbox(OneStoreMailbox(json::array({inbox, contacts, calendar})));
  ScanAndPickStore();
  EXPECT_THAT(view_.Items(C::SrcFolders),
              ElementsAre("Posteingang/Familie (2)", "Kontakte (1)", "Kontakte/Lieferanten (1)"));
  Pick(C::SrcFolders, "Posteingang/Familie");
  logic_->SrcFoldersReadClick();
  EXPECT_EQ(view_.Text(C::srcDataLabel), "2 Adressbucheinträge");

  SelectTab(1);
  EXPECT_THAT(view_.Items(C::SrcFolders), ElementsAre("Kontakte/Lieferanten/Termine (0)",
                                                      "Kalender (0)", "Kalender/Feiertage (1)"));
  Pick(C::SrcFolders, "Kalender/Feiertage");
  logic_->SrcFoldersReadClick();
  EXPECT_EQ(view_.Text(C::srcDataLabel), "1 Kalendereintrag");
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
  const ReadCase cases[] = {{1, "Kalender", "1 Kalendereintrag"},
                            {2, "Aufgaben", "1 Aufgabe"},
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

// Outlook's hidden folders of the tab's kind are not offered; the person's own are.
TEST_F(SourcesTest, OutlooksHiddenFoldersAreNotOffered) {
  json contacts = Folder("Kontakte", 2, {Contact("A", "a")});
  contacts["folders"] =
      json::array({Folder("PersonMetadata", 2, {Contact("B", "b")}), Folder("Recipient Cache", 2),
                   Folder("{06967759-274D-40B2-A3EB-D7F9E73727D7}", 2), Folder("Lieferanten", 2)});
  UseMailbox(OneStoreMailbox(json::array({contacts})));
  ScanAndPickStore();
  EXPECT_THAT(view_.Items(C::SrcFolders), ElementsAre("Kontakte (1)", "Kontakte/Lieferanten (0)"));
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
  // The only store is chosen again, its folders offered anew; what was read is gone.
  EXPECT_TRUE(view_.Enabled(C::SrcFolders));
  EXPECT_EQ(view_.Selection(C::SrcFolders), -1);
  EXPECT_EQ(view_.Text(C::srcDataLabel), "Keine Daten geladen");
  EXPECT_FALSE(view_.Enabled(C::srcImportButton));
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
  EXPECT_THAT(view_.shown[0],
              StartsWith("error||Die Outlook-Datei \"fehlt.json\" kann nicht geöffnet werden: "
                         "Es gibt sie nicht.\n\nDetails: "));
  EXPECT_FALSE(logic_->OutlookSessionOpen());
  EXPECT_FALSE(view_.Enabled(C::SrcStores));
}

// Without Outlook and without a file there are no stores: the scan offers to open a file, and
// the file chosen fills the store list as Outlook's stores do.
TEST_F(SourcesTest, WithoutASourceTheScanOffersToOpenAFile) {
  UseMailbox(
      test::Mailbox({test::Store("Archiv Erika", {Folder("Kontakte", 2, {Contact("A", "a")})})}));
  const std::string mailbox = outlook_.path;
  logic_->SetOutlookSource(std::nullopt);
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  TakeShown();

  logic_->SrcFoldersScanClick();  // no answer: No
  EXPECT_THAT(TakeShown(),
              ElementsAre(std::string("question|") + kScanCaption + "|" + kNoOutlookQuestion));
  EXPECT_THAT(view_.Items(C::SrcStores), ElementsAre());
  EXPECT_FALSE(logic_->Source());

  view_.answers.push_back(DialogAnswer::Yes);
  view_.fileNames.push_back(mailbox);
  logic_->SrcFoldersScanClick();
  EXPECT_THAT(TakeShown(), ElementsAre(HasSubstr(kNoOutlookQuestion),
                                       "open|Outlook-Datei öffnen|Outlook-Dateien (*.pst *.ost);;"
                                       "Postfachdateien (*.json);;Alle Dateien (*)"));
  EXPECT_THAT(view_.Items(C::SrcStores), ElementsAre("Archiv Erika"));
  Pick(C::SrcStores, "Archiv Erika");
  EXPECT_THAT(view_.Items(C::SrcFolders), ElementsAre("Kontakte (1)"));
  // The file stays the source of the next scans.
  logic_->SrcFoldersScanClick();
  EXPECT_THAT(TakeShown(), ElementsAre());
  EXPECT_THAT(view_.Items(C::SrcStores), ElementsAre("Archiv Erika"));
}

#ifdef RAVLEN_OUTLOOK_SAMPLES
// A protected data file asks for its password, again after a wrong one with the reason, and a
// cancelled question opens nothing.
TEST_F(SourcesTest, AProtectedFileAsksForItsPasswordUntilItFits) {
  const std::filesystem::path protectedFile = dir_ / "geschützt.pst";
  test::WriteProtectedCopy(std::string(RAVLEN_OUTLOOK_SAMPLES) + "/SampleContacts.pst",
                           protectedFile, "geheim");
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  TakeShown();

  view_.fileNames.push_back(protectedFile.string());
  view_.passwords = {std::string("falsch"), std::string("geheim")};
  logic_->SrcOpenFileClick();
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_THAT(shown[1], StartsWith(std::string("password|") + kPasswordCaption + "|"));
  EXPECT_THAT(shown[1], Not(HasSubstr(kWrongPasswordText)));
  EXPECT_THAT(shown[2], HasSubstr(kWrongPasswordText));
  EXPECT_THAT(view_.Items(C::SrcStores), ElementsAre("Personal folders"));
  Pick(C::SrcStores, "Personal folders");
  EXPECT_THAT(view_.Items(C::SrcFolders), ElementsAre("Contacts (6)"));

  // Cancelled: no source is opened, and no error box follows.
  view_.fileNames.push_back(protectedFile.string());
  view_.passwords = {std::nullopt};
  logic_->SrcOpenFileClick();
  EXPECT_THAT(TakeShown(), ElementsAre(StartsWith("open|"), StartsWith("password|")));
}
#endif

TEST_F(SourcesTest, OpenFileButtonReplacesTheSourceUnlessTheFileFails) {
  const std::filesystem::path other = dir_ / "other.json";
  test::WriteFile(other, test::Mailbox({test::Store("Anderes Postfach", {})}).dump());
  test::WriteFile(dir_ / "broken.json", "{");
  ReadyToImport(0, "Kontakte");
  const std::string read = view_.Text(C::srcDataLabel);
  EXPECT_TRUE(view_.Enabled(C::SrcOpenFile));
  TakeShown();

  view_.fileNames.push_back(std::nullopt);  // cancelled: nothing changes
  logic_->SrcOpenFileClick();
  EXPECT_THAT(TakeShown(), ElementsAre(StartsWith("open|")));
  EXPECT_EQ(logic_->Source()->path, outlook_.path);

  view_.fileNames.push_back((dir_ / "broken.json").string());
  logic_->SrcOpenFileClick();
  EXPECT_THAT(TakeShown(),
              ElementsAre(StartsWith("open|"),
                          StartsWith("error||Die Outlook-Datei \"broken.json\" kann nicht "
                                     "geöffnet werden: Sie ist keine Outlook-Datei, oder sie ist "
                                     "beschädigt.")));
  EXPECT_EQ(logic_->Source()->path, outlook_.path) << "a file that fails leaves the source";
  EXPECT_EQ(view_.Text(C::srcDataLabel), read) << "and what was read from it";
  EXPECT_TRUE(view_.Enabled(C::srcImportButton));

  // Another file: what was read from the one before cannot be imported any more, and the status
  // bar says what was opened.
  view_.fileNames.push_back(other.string());
  logic_->SrcOpenFileClick();
  EXPECT_THAT(view_.Items(C::SrcStores), ElementsAre("Anderes Postfach"));
  EXPECT_EQ(logic_->Source()->path, other.string());
  EXPECT_EQ(Status(), "Outlook-Datei \"other.json\" geöffnet: 1 Speicher");
  EXPECT_TRUE(logic_->ItemList().empty());
  EXPECT_EQ(view_.Text(C::srcDataLabel), "Keine Daten geladen");
  EXPECT_FALSE(view_.Enabled(C::srcImportButton));

  // Outside the usable sources group the button does nothing.
  NewWindow();
  view_.fileNames.push_back(other.string());
  logic_->SrcOpenFileClick();
  EXPECT_THAT(TakeShown(), ElementsAre());
}

TEST(WindowArguments, DemoAndOneFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> file;
    bool demo;
    bool usage;
  };
  const Case cases[] = {
      {{}, std::nullopt, false, false},
      {{"--demo"}, std::nullopt, true, false},
      {{"a.pst"}, "a.pst", false, false},
      {{"--demo", "-"}, "-", true, false},
      {{"a.pst", "b.pst"}, std::nullopt, false, true},
      {{"--help"}, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    try {
      const WindowArguments parsed = ParseWindowArguments(c.arguments);
      EXPECT_FALSE(c.usage);
      EXPECT_EQ(parsed.file, c.file);
      EXPECT_EQ(parsed.demo, c.demo);
    } catch (const Exception& e) {
      EXPECT_TRUE(c.usage) << e.what();
      EXPECT_EQ(e.Kind(), ErrorKind::Usage);
    }
  }
}

}  // namespace
}  // namespace ravlen::window_test
