// The folder panel's widgets reach the logic: the check box, clicks on lines (by the user or by
// code), double clicks, and the new folder's name and type.

#include <QTest>

#include "window_fixture.h"

namespace ravlen::gui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture for the folder panel; ContainerId looks up the ids the test server gave, so expected
// texts do not depend on how the server numbers its containers.
class FolderPanelTest : public WindowTest {
 protected:
  // The server's id of a container, by its name.
  std::string ContainerId(const std::string& application, const std::string& name) {
    // Takes the first line of the application's dump whose name matches; lines without a name
    // compare as an empty string.
    for (const auto& line : server_->Dump(application)) {
      if (line.value("name", "") == name) {
        // A string id is returned as it is; any other JSON id becomes its JSON text, so a numeric
        // id 7 gives "7".
        return line.at("id").is_string() ? line.at("id").get<std::string>() : line.at("id").dump();
      }
    }
    // The test is marked failed but goes on, and the empty id then makes the expected text differ.
    ADD_FAILURE() << "no container " << name;
    return {};
  }
};

// Rebuilding the lists for the check box drops the line chosen before it.
TEST_F(FolderPanelTest, DeletedFoldersShowOnlyWithTheBoxChecked) {
  Connect();
  ClickLine(window_->ListBoxShared, 0);
  window_->CheckBoxDeletedFolder->setChecked(true);
  EXPECT_THAT(Lines(window_->ListBoxShared),
              ElementsAre("Gemeinsame Kontakte", "Firmenverzeichnis", "Alte Kontakte"));
  EXPECT_TRUE(window_->ListBoxShared->selectedItems().isEmpty()) << "the lists were rebuilt";
  window_->CheckBoxDeletedFolder->setChecked(false);
  EXPECT_THAT(Lines(window_->ListBoxShared),
              ElementsAre("Gemeinsame Kontakte", "Firmenverzeichnis"));
}

TEST_F(FolderPanelTest, OnlyOneTargetCanBeChosenByTheUser) {
  Connect();
  TMain& w = *window_;
  ClickLine(w.ListBoxPersonal, 0);
  EXPECT_TRUE(w.GroupBoxSources->isEnabled());
  ClickLine(w.ListBoxShared, 1);
  EXPECT_TRUE(w.ListBoxPersonal->selectedItems().isEmpty());
  ClickLine(w.ListBoxPersonal, 0);
  EXPECT_TRUE(w.ListBoxShared->selectedItems().isEmpty());

  // A selection made by code clears nothing.
  w.ListBoxShared->item(0)->setSelected(true);
  // Both lists keep a selected line, because only a user's click clears the other list.
  EXPECT_EQ(w.ListBoxPersonal->selectedItems().size(), 1);
  EXPECT_EQ(w.ListBoxShared->selectedItems().size(), 1);
}

TEST_F(FolderPanelTest, DoubleClickShowsTheFoldersIdAndRights) {
  Connect();
  TMain& w = *window_;
  ClickLine(w.ListBoxShared, 0);
  DoubleClickLine(w.ListBoxShared, 0);
  ClickLine(w.ListBoxShared, 1);
  DoubleClickLine(w.ListBoxShared, 1);
  // Each shown box reads as kind, caption and text joined by bars; these message boxes have an
  // empty caption. The first folder's rights are "add" and the second's are empty.
  EXPECT_THAT(TakeShown(),
              ElementsAre("message||Gemeinsame Kontakte\n\nid: " +
                              ContainerId("Addressbook", "Gemeinsame Kontakte") + "\nRechte: add",
                          "message||Firmenverzeichnis\n\nid: " +
                              ContainerId("Addressbook", "Firmenverzeichnis") + "\nRechte: "));
}

TEST_F(FolderPanelTest, DoubleClickWithoutASelectedLineShowsNothing) {
  Connect();
  DoubleClickLine(window_->ListBoxPersonal, -1);  // below the only line
  window_->ListBoxPersonal->clearSelection();
  DoubleClickLine(window_->ListBoxShared, -1);
  EXPECT_THAT(TakeShown(), IsEmpty());
}

// type is the index chosen in NewFolderType; listed says which list must then show the name.
struct NewFolderCase {
  int type;
  const char* name;
  const char* listed;  // "personal" or "shared"
};

TEST_F(FolderPanelTest, NewFoldersAreCreatedAndListed) {
  Connect();
  TMain& w = *window_;
  // The second name holds a quote, a backslash and an umlaut, to check they reach the server
  // unchanged.
  const NewFolderCase cases[] = {{0, "Outlook Import", "personal"},
                                 {1, "Team \"Nord\" \\ Süd", "shared"}};
  for (const NewFolderCase& c : cases) {
    w.NewFolderType->setCurrentIndex(c.type);
    w.NewFolder->setText(QString::fromUtf8(c.name));
    QTest::mouseClick(w.ButtonNewFolder, Qt::LeftButton);
    const auto lines =
        Lines(std::string(c.listed) == "shared" ? w.ListBoxShared : w.ListBoxPersonal);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.name), lines.end()) << c.name;
  }
  bool found = false;
  for (const auto& line : server_->Dump("Addressbook")) {
    // The flag is or-ed over every dumped line, so one matching shared container is enough.
    found |= line.value("name", "") == "Team \"Nord\" \\ Süd" && line.value("type", "") == "shared";
  }
  EXPECT_TRUE(found);

  // A creation the server refuses shows nothing; the lists are simply rebuilt.
  w.NewFolder->clear();
  // With the name cleared the server refuses the creation; a line is chosen first so the rebuild
  // can be seen clearing it.
  ClickLine(w.ListBoxPersonal, 0);
  QTest::mouseClick(w.ButtonNewFolder, Qt::LeftButton);
  EXPECT_THAT(TakeShown(), IsEmpty());
  EXPECT_TRUE(w.ListBoxPersonal->selectedItems().isEmpty());
}

}  // namespace
}  // namespace ravlen::gui_test
