// The server folder panel: the folder lists per tab, deleted folders, the target selection,
// the id and rights box and new folders.

#include <algorithm>

#include "tests/core/main_window_fixture.h"

namespace ravlen::window_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FolderPanelTest : public MainWindowTest {
 protected:
  // The server's id of a container, by its name.
  std::string ContainerId(const std::string& application, const std::string& name) {
    // Searches the server's dump of the application by name. An id that is not a JSON string is
    // returned as its JSON text; for example, the number 7 becomes "7".
    for (const auto& line : server_->Dump(application)) {
      if (line.value("name", "") == name) {
        return line.at("id").is_string() ? line.at("id").get<std::string>() : line.at("id").dump();
      }
    }
    // A missing name fails the test and returns an empty id, so the caller's comparison fails as
    // well.
    ADD_FAILURE() << "no container " << name;
    return {};
  }
};

struct TabCase {
  int tab;
  std::vector<std::string> personal, shared;
};

TEST_F(FolderPanelTest, EachTabListsItsFolders) {
  Connect();
  // Tab 0 comes last, so the loop also checks going back to the first tab after the others. The
  // shared lists show the read-only marking on each tab.
  const TabCase cases[] = {
      // A folder that may only be read is marked.
      {1, {"Persönlicher Kalender"}, {"Gemeinsamer Kalender", "Feiertage (nur lesen)"}},
      {2, {"Persönliche Aufgaben"}, {"Gemeinsame Aufgaben", "Vorlagen (nur lesen)"}},
      {0, {"Persönliches Adressbuch"}, {"Gemeinsame Kontakte", "Firmenverzeichnis (nur lesen)"}},
  };
  for (const TabCase& c : cases) {
    SelectTab(c.tab);
    EXPECT_EQ(Lines(C::ListBoxPersonal), c.personal) << "tab " << c.tab;
    EXPECT_EQ(Lines(C::ListBoxShared), c.shared) << "tab " << c.tab;
    // The logic's container lists must match the shown lines in count.
    EXPECT_EQ(logic_->PersonalContainers().size(), c.personal.size());
    EXPECT_EQ(logic_->SharedContainers().size(), c.shared.size());
  }
}

TEST_F(FolderPanelTest, DeletedFoldersShowOnlyWithTheBoxChecked) {
  Connect();
  // A shared line is chosen first, so the test can see that ticking the box drops that selection
  // in both the logic and the view.
  ClickLine(C::ListBoxShared, 0);
  logic_->CheckBoxDeletedFolderChange(true);
  EXPECT_THAT(Lines(C::ListBoxShared),
              ElementsAre("Gemeinsame Kontakte", "Firmenverzeichnis (nur lesen)",
                          "Alte Kontakte (gelöscht)"));
  EXPECT_EQ(logic_->SelectedRow(C::ListBoxShared), -1) << "the lists were rebuilt";
  EXPECT_EQ(view_.Selection(C::ListBoxShared), -1);
  logic_->CheckBoxDeletedFolderChange(false);
  EXPECT_THAT(Lines(C::ListBoxShared),
              ElementsAre("Gemeinsame Kontakte", "Firmenverzeichnis (nur lesen)"));
}

// A marked folder can be chosen, but an import into it is refused at once, saying why.
TEST_F(FolderPanelTest, AnImportIntoAMarkedFolderIsRefusedSayingWhy) {
  // Showing deleted folders rebuilds the lists and drops the data read, so the folder is picked
  // and read again before Import becomes usable.
  ReadyToImport(0, "Kontakte");
  logic_->CheckBoxDeletedFolderChange(true);
  Pick(C::SrcFolders, "Kontakte");
  logic_->SrcFoldersReadClick();
  const struct {
    int row;
    const char* box;
  } cases[] = {
      {1,
       "information|Hinweis|Der Ordner \"Firmenverzeichnis\" nimmt keine neuen Einträge an. "
       "Bitte wählen Sie einen anderen Ordner als Ziel."},
      {2,
       "information|Hinweis|Der Ordner \"Alte Kontakte\" ist gelöscht. Bitte wählen Sie "
       "einen anderen Ordner als Ziel."},
  };
  // Row 1 is the read-only folder and row 2 is the deleted one. Each is refused with its own box
  // before any worker run, and nothing reaches the server.
  for (const auto& c : cases) {
    ClickLine(C::ListBoxShared, c.row);
    ASSERT_TRUE(logic_->Usable(C::srcImportButton));
    logic_->srcImportButtonClick();
    EXPECT_THAT(TakeShown(), ElementsAre(c.box));
    EXPECT_EQ(view_.workerRuns, 0);
  }
  EXPECT_THAT(server_->DumpRecords("Addressbook"), ::testing::IsEmpty());
}

TEST_F(FolderPanelTest, OnlyOneTargetCanBeChosenByTheUser) {
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  EXPECT_TRUE(view_.Enabled(C::GroupBoxSources));
  // A user click in one list clears the selection in the other, in both the view and the logic, in
  // either direction.
  ClickLine(C::ListBoxShared, 1);
  EXPECT_EQ(view_.Selection(C::ListBoxPersonal), -1);
  EXPECT_EQ(logic_->SelectedRow(C::ListBoxPersonal), -1);
  ClickLine(C::ListBoxPersonal, 0);
  EXPECT_EQ(view_.Selection(C::ListBoxShared), -1);
  EXPECT_EQ(logic_->SelectedRow(C::ListBoxShared), -1);

  // A selection made by code clears nothing.
  logic_->ListBoxSelectionChange(C::ListBoxShared, 0, /*byUser=*/false);
  // With byUser false, the personal selection stays at row 0 even though the shared list now also
  // has row 0 selected.
  EXPECT_EQ(logic_->SelectedRow(C::ListBoxPersonal), 0);
  EXPECT_EQ(logic_->SelectedRow(C::ListBoxShared), 0);
  EXPECT_EQ(view_.Selection(C::ListBoxPersonal), 0);
}

TEST_F(FolderPanelTest, DoubleClickShowsTheFoldersIdAndRights) {
  Connect();
  ClickLine(C::ListBoxShared, 0);
  logic_->ListBoxDblClick(C::ListBoxShared);
  ClickLine(C::ListBoxShared, 1);
  logic_->ListBoxDblClick(C::ListBoxShared);
  // The rights text follows "Rechte: ". The shared contacts show "add", and the read-only
  // directory shows nothing.
  EXPECT_THAT(TakeShown(),
              ElementsAre("message||Gemeinsame Kontakte\n\nid: " +
                              ContainerId("Addressbook", "Gemeinsame Kontakte") + "\nRechte: add",
                          "message||Firmenverzeichnis\n\nid: " +
                              ContainerId("Addressbook", "Firmenverzeichnis") + "\nRechte: "));
}

TEST_F(FolderPanelTest, DoubleClickWithoutASelectedLineShowsNothing) {
  Connect();
  // Three cases show nothing: no line chosen yet, a chosen line cleared with row -1, and the
  // shared list, which never had a selection.
  logic_->ListBoxDblClick(C::ListBoxPersonal);
  ClickLine(C::ListBoxPersonal, 0);
  logic_->ListBoxSelectionChange(C::ListBoxPersonal, -1, /*byUser=*/true);
  logic_->ListBoxDblClick(C::ListBoxPersonal);
  logic_->ListBoxDblClick(C::ListBoxShared);
  EXPECT_THAT(TakeShown(), IsEmpty());
}

struct NewFolderCase {
  int type;
  const char* name;
  C listed;
};

TEST_F(FolderPanelTest, NewFoldersAreCreatedAndListed) {
  Connect();
  // The second name holds quotes and a backslash, to check that they reach the server unchanged.
  // Type 0 lands in the personal list and type 1 in the shared list.
  const NewFolderCase cases[] = {{0, "Outlook Import", C::ListBoxPersonal},
                                 {1, "Team \"Nord\" \\ Süd", C::ListBoxShared}};
  for (const NewFolderCase& c : cases) {
    logic_->NewFolderTypeChange(c.type);
    logic_->NewFolderChange(c.name);
    logic_->ButtonNewFolderClick();
    const auto lines = Lines(c.listed);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.name), lines.end()) << c.name;
  }
  bool found = false;
  for (const auto& line : server_->Dump("Addressbook")) {
    // The server must hold the name with the "shared" type; a match in the list alone would not
    // prove the type was sent.
    found |= line.value("name", "") == "Team \"Nord\" \\ Süd" && line.value("type", "") == "shared";
  }
  EXPECT_TRUE(found);

  // A creation the server refuses shows nothing; the lists are simply rebuilt.
  logic_->NewFolderChange("");
  // An empty name makes the server refuse the creation. The personal line chosen first shows that
  // the rebuild still clears the selection.
  ClickLine(C::ListBoxPersonal, 0);
  logic_->ButtonNewFolderClick();
  EXPECT_THAT(TakeShown(), IsEmpty());
  EXPECT_EQ(logic_->SelectedRow(C::ListBoxPersonal), -1);
  EXPECT_EQ(view_.Selection(C::ListBoxPersonal), -1);
}

TEST_F(FolderPanelTest, RebuildingTheListsDropsTheDataRead) {
  ReadyToImport(0, "Kontakte");
  ASSERT_FALSE(logic_->ItemList().empty());
  // The new-folder click rebuilds the lists even when no name was set, and that drops the item
  // list and turns Import off.
  logic_->ButtonNewFolderClick();
  EXPECT_TRUE(logic_->ItemList().empty());
  EXPECT_FALSE(view_.Enabled(C::srcImportButton));
  // The count went with the data it counted.
  EXPECT_EQ(view_.Text(C::srcDataLabel), "Keine Daten geladen");
}

TEST_F(FolderPanelTest, AnAnswerThatIsNoContainerListEndsTheHandlerInAnErrorBox) {
  Connect();
  ClickLine(C::ListBoxPersonal, 0);
  // Restarts the server with a fault on container requests, so the list rebuild on the next tab
  // change gets an RPC error instead of a container list.
  StartServer({"--fault", "Zelmobase_Container.getContainer:1:rpc-error"});
  SelectTab(1);
  const auto shown = TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  // rfind with position 0 only matches at the start, so this checks that the box text begins with
  // "error||".
  EXPECT_EQ(shown[0].rfind("error||", 0), 0u) << shown[0];
  EXPECT_TRUE(Lines(C::ListBoxPersonal).empty());
  // The tab change takes effect before the failing request: the kind is already Calendar while the
  // personal list stays empty.
  EXPECT_EQ(logic_->SelectedKind(), DataKind::Calendar);
  EXPECT_TRUE(logic_->Connected()) << "the state reached so far stays";
}

}  // namespace
}  // namespace ravlen::window_test
