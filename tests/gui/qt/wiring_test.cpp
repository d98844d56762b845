// The Qt window's controls, used as a person uses them, reach the window's logic; the group
// boxes of the form hold the controls of the logic's groups; a list box tells a selection by the
// user from one by code. What the logic then does is tested on the logic (tests/core).

#include <QGroupBox>
#include <QTest>
#include <functional>

#include "window_fixture.h"

namespace ravlen::gui_test {
namespace {

using C = MainControl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class WiringTest : public WindowTest {};

// One session: each row does one thing to one control and reads what the logic then holds.
TEST_F(WiringTest, EveryControlReachesTheLogic) {
  // Two stores, so that choosing one is the user's doing.
  json mailbox = SmallMailbox();
  mailbox["stores"].push_back(test::Store("Archiv", {}));
  UseMailbox(mailbox);
  TMain& w = *window_;
  const MainWindowLogic& l = w.Logic();
  const auto shownStartsWith = [this](const std::string& start) {
    const std::vector<std::string> shown = TakeShown();
    return shown.size() == 1 && shown[0].starts_with(start);
  };
  const struct {
    const char* control;
    std::function<void()> act;
    std::function<bool()> reached;
  } rows[] = {
      {"ToolButtonZelmoConnect", [&] { Connect(); }, [&] { return l.Connected(); }},
      {"CheckBoxDeletedFolder", [&] { QTest::mouseClick(w.CheckBoxDeletedFolder, Qt::LeftButton); },
       [&] { return l.SharedContainers().size() == 3; }},
      {"TabControlZelmo", [&] { w.TabControlZelmo->setCurrentIndex(2); },
       [&] { return l.SelectedTab() == 2; }},
      {"NewFolder, NewFolderType, ButtonNewFolder",
       [&] {
         w.TabControlZelmo->setCurrentIndex(0);
         w.NewFolder->setText("Team \"Nord\" \\ Süd");
         w.NewFolderType->setCurrentIndex(1);
         QTest::mouseClick(w.ButtonNewFolder, Qt::LeftButton);
       },
       [&] {
         for (const ContainerPair& c : l.SharedContainers()) {
           if (c.name == "Team \"Nord\" \\ Süd") {
             return true;
           }
         }
         return false;
       }},
      {"ListBoxShared", [&] { ClickLine(w.ListBoxShared, 1); },
       [&] { return l.SelectedRow(C::ListBoxShared) == 1; }},
      {"ListBoxPersonal", [&] { ClickLine(w.ListBoxPersonal, 0); },
       [&] {
         return l.SelectedRow(C::ListBoxPersonal) == 0 && l.SelectedRow(C::ListBoxShared) == -1;
       }},
      {"ListBoxPersonal, double click", [&] { DoubleClickLine(w.ListBoxPersonal, 0); },
       [&] { return shownStartsWith("message||Persönliches Adressbuch\n\nid: "); }},
      {"SrcFoldersScan", [&] { QTest::mouseClick(w.SrcFoldersScan, Qt::LeftButton); },
       [&] { return l.OutlookSessionOpen() && l.SourceStores().size() == 2; }},
      {"SrcStores", [&] { Pick(w.SrcStores, "Persönliche Ordner"); },
       [&] { return !l.SourceFolders().empty(); }},
      {"SrcFolders", [&] { Pick(w.SrcFolders, "Kontakte"); },
       [&] { return l.Usable(C::SrcFoldersRead); }},
      {"SrcFoldersRead", [&] { QTest::mouseClick(w.SrcFoldersRead, Qt::LeftButton); },
       [&] { return l.ItemList().size() == 2; }},
      {"ContactsDuplicatesCheckBox",
       [&] { QTest::mouseClick(w.ContactsDuplicatesCheckBox, Qt::LeftButton); },
       [&] { return l.DuplicatesIgnored(); }},
      {"srcImportButton", [&] { QTest::mouseClick(w.srcImportButton, Qt::LeftButton); },
       [&] { return server_->DumpRecords("Addressbook").size() == 2; }},
      {"SrcOpenFile", [&] { QTest::mouseClick(w.SrcOpenFile, Qt::LeftButton); },
       [&] { return shownStartsWith("open|Outlook-Datei öffnen|"); }},
      {"ToolButtonZelmoDisconnect", [&] { w.ToolButtonZelmoDisconnect->trigger(); },
       [&] { return !l.Connected(); }},
  };
  for (const auto& row : rows) {
    row.act();
    EXPECT_TRUE(row.reached()) << row.control;
  }
  EXPECT_THAT(TakeShown(), IsEmpty());
}

// The .ui places each control inside the group box that the logic disables it with.
TEST_F(WiringTest, GroupBoxesHoldTheControlsOfTheLogicsGroups) {
  TMain& w = *window_;
  const std::pair<C, QWidget*> controls[] = {
      {C::TabControlZelmo, w.TabControlZelmo},
      {C::ListBoxPersonal, w.ListBoxPersonal},
      {C::ListBoxShared, w.ListBoxShared},
      {C::NewFolder, w.NewFolder},
      {C::NewFolderType, w.NewFolderType},
      {C::ButtonNewFolder, w.ButtonNewFolder},
      {C::CheckBoxDeletedFolder, w.CheckBoxDeletedFolder},
      {C::SrcStores, w.SrcStores},
      {C::SrcFolders, w.SrcFolders},
      {C::SrcFoldersScan, w.SrcFoldersScan},
      {C::SrcOpenFile, w.SrcOpenFile},
      {C::SrcFoldersRead, w.SrcFoldersRead},
      {C::srcDataLabel, w.srcDataLabel},
      {C::srcImportButton, w.srcImportButton},
      {C::srcStopButton, w.srcStopButton},
      {C::ContactsDuplicatesCheckBox, w.ContactsDuplicatesCheckBox},
      {C::ImportProgressBar, w.ImportProgressBar},
  };
  for (const auto& [control, widget] : controls) {
    std::optional<C> placedIn;
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
      if (parent == w.GroupBoxFolderOptions) {
        placedIn = C::GroupBoxFolderOptions;
      } else if (parent == w.GroupBoxSources) {
        placedIn = C::GroupBoxSources;
      }
    }
    EXPECT_EQ(placedIn, ControlGroup(control)) << widget->objectName().toStdString();
  }
}

// A line selected by code (not by a click) is no choice of the user's: the other list keeps its
// line. Only the list box can tell the two apart.
TEST_F(WiringTest, ASelectionByCodeIsNoChoiceOfTheUser) {
  Connect();
  TMain& w = *window_;
  ClickLine(w.ListBoxPersonal, 0);
  w.ListBoxShared->item(0)->setSelected(true);
  EXPECT_EQ(w.ListBoxPersonal->selectedItems().size(), 1);
  EXPECT_EQ(w.ListBoxShared->selectedItems().size(), 1);
  EXPECT_EQ(w.Logic().SelectedRow(C::ListBoxPersonal), 0);
}

}  // namespace
}  // namespace ravlen::gui_test
