// The Win32 window's controls, used with the messages a person's clicks send, reach the window's
// logic. What the logic then does is tested on the logic (tests/core); the folder options are
// TheFolderOptionsReachTheServer's.

#include <windows.h>

#include <functional>

#include "tests/gui/win32/window_fixture.h"

namespace ravlen::win32_test {
namespace {

using ::testing::IsEmpty;

class WiringTest : public WindowTest {};

// One session: each row does one thing to one control and reads what the logic then holds.
TEST_F(WiringTest, EveryControlReachesTheLogic) {
  // Two stores, so that choosing one is the user's doing.
  json mailbox = SmallMailbox();
  mailbox["stores"].push_back(test::Store("Archiv", {}));
  UseMailbox(mailbox);
  const MainWindowLogic& l = window_->Logic();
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
      {"TabControlZelmo", [&] { SelectTab(2); }, [&] { return l.SelectedTab() == 2; }},
      {"ListBoxShared",
       [&] {
         SelectTab(0);
         ClickLine(C::ListBoxShared, 1);
       },
       [&] { return l.SelectedRow(C::ListBoxShared) == 1; }},
      {"ListBoxPersonal", [&] { ClickLine(C::ListBoxPersonal, 0); },
       [&] {
         return l.SelectedRow(C::ListBoxPersonal) == 0 && l.SelectedRow(C::ListBoxShared) == -1;
       }},
      {"ListBoxPersonal, double click", [&] { DoubleClickLine(C::ListBoxPersonal); },
       [&] { return shownStartsWith("message||Persönliches Adressbuch\n\nid: "); }},
      {"SrcFoldersScan", [&] { Click(C::SrcFoldersScan); },
       [&] { return l.OutlookSessionOpen() && l.SourceStores().size() == 2; }},
      {"SrcStores", [&] { Pick(C::SrcStores, "Persönliche Ordner"); },
       [&] { return !l.SourceFolders().empty(); }},
      {"SrcFolders", [&] { Pick(C::SrcFolders, "Kontakte"); },
       [&] { return l.Usable(C::SrcFoldersRead); }},
      {"SrcFoldersRead", [&] { Click(C::SrcFoldersRead); },
       [&] { return l.ItemList().size() == 2; }},
      {"ContactsDuplicatesCheckBox", [&] { Click(C::ContactsDuplicatesCheckBox); },
       [&] { return l.DuplicatesIgnored(); }},
      {"srcImportButton", [&] { Click(C::srcImportButton); },
       [&] { return server_->CallsOf(zelmo_method::kSaveContact).size() == 2; }},
      {"SrcOpenFile", [&] { Click(C::SrcOpenFile); },
       [&] { return shownStartsWith("open|Outlook-Datei öffnen|"); }},
      {"ToolButtonZelmoDisconnect", [&] { Click(C::ToolButtonZelmoDisconnect); },
       [&] { return !l.Connected(); }},
  };
  for (const auto& row : rows) {
    row.act();
    EXPECT_TRUE(row.reached()) << row.control;
  }
  EXPECT_THAT(TakeShown(), IsEmpty());
}

}  // namespace
}  // namespace ravlen::win32_test
