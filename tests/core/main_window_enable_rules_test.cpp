// The enable rules of the main window, walked through one session: after each step the flag of
// every control that a rule names, in the logic and as the view was told.

#include <array>
#include <functional>

#include "tests/core/main_window_fixture.h"

namespace ravlen::window_test {
namespace {

// Replays one session against a single window and, after each step, checks the enabled flag of
// nine controls in two places: in the logic and as the scripted view was told. Each Step's enabled
// row is read position by position against kRuled, so the two must list the controls in the same
// order, and adding a control means widening kRuled and every row. All steps share one window, so
// each row depends on every step before it. The second test checks that controls outside these
// rules stay enabled after a full import setup and a logout.
constexpr std::array<C, 9> kRuled = {C::ToolButtonZelmoConnect,
                                     C::ToolButtonZelmoDisconnect,
                                     C::ButtonNewFolder,
                                     C::GroupBoxSources,
                                     C::SrcStores,
                                     C::SrcFolders,
                                     C::SrcFoldersRead,
                                     C::srcImportButton,
                                     C::ContactsDuplicatesCheckBox};

// One session step: a label for failure messages, the action run on the fixture, and the expected
// flags. In the flags, 1 means enabled and any other value means disabled.
struct Step {
  const char* what;
  std::function<void()> act;
  // Connect, Disconnect, NewFolder, Sources, Stores, Folders, Read, Import, Duplicates
  std::array<int, 9> enabled;
};

class EnableRulesTest : public MainWindowTest {};

TEST_F(EnableRulesTest, EveryControlFollowsItsRules) {
  // The steps run from top to bottom in the same window, so reordering or removing one changes the
  // state that every later row expects.
  const Step steps[] = {
      {"start", [] {}, {1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"failed login",
       [&] {
         // A wrong password still opens and fills the connect dialog but changes no flag. The one
         // box explaining the failure is taken here, so the loop's empty-shown check after this
         // step still passes.
         Connect("demo", "falsch");
         EXPECT_EQ(TakeShown().size(), 1u) << "the box that says why";
       },
       {1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"connection", [&] { Connect(); }, {0, 1, 1, 0, 0, 0, 0, 0, 1}},
      {"target chosen", [&] { ClickLine(C::ListBoxPersonal, 0); }, {0, 1, 1, 1, 0, 0, 0, 0, 1}},
      // The mailbox has one store: the scan chooses it.
      {"scan", [&] { logic_->SrcFoldersScanClick(); }, {0, 1, 1, 1, 1, 1, 0, 0, 1}},
      {"store chosen",
       [&] { Pick(C::SrcStores, "Persönliche Ordner"); },
       {0, 1, 1, 1, 1, 1, 0, 0, 1}},
      {"folder chosen", [&] { Pick(C::SrcFolders, "Kontakte"); }, {0, 1, 1, 1, 1, 1, 1, 0, 1}},
      {"read with a target", [&] { logic_->SrcFoldersReadClick(); }, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"tab change", [&] { SelectTab(1); }, {0, 1, 1, 1, 1, 1, 0, 0, 0}},
      {"read without a target",
       [&] {
         // Import stays off after this read because the tab change left no target line chosen. The
         // next step supplies one, and Import turns on.
         Pick(C::SrcFolders, "Kalender");
         logic_->SrcFoldersReadClick();
       },
       {0, 1, 1, 1, 1, 1, 1, 0, 0}},
      {"target chosen after the read",
       [&] { ClickLine(C::ListBoxShared, 1); },
       {0, 1, 1, 1, 1, 1, 1, 1, 0}},
      // The rebuilt lists rebuild the Outlook folder list too: reading waits for a choice.
      {"deleted folders shown",
       [&] { logic_->CheckBoxDeletedFolderChange(true); },
       {0, 1, 1, 1, 1, 1, 0, 0, 0}},
      {"target chosen, nothing read",
       [&] { ClickLine(C::ListBoxPersonal, 0); },
       {0, 1, 1, 1, 1, 1, 0, 0, 0}},
      {"read, then a new folder",
       [&] {
         // The assertion in the middle proves Import was on just before the new-folder click, so
         // the all-off row that follows is caused by that click rebuilding the lists.
         Pick(C::SrcFolders, "Kalender");
         logic_->SrcFoldersReadClick();
         ASSERT_TRUE(logic_->Enabled(C::srcImportButton));
         logic_->ButtonNewFolderClick();
       },
       {0, 1, 1, 1, 1, 1, 0, 0, 0}},
      {"folder chosen again",
       [&] { Pick(C::SrcFolders, "Kalender"); },
       {0, 1, 1, 1, 1, 1, 1, 0, 0}},
      {"second scan", [&] { logic_->SrcFoldersScanClick(); }, {0, 1, 1, 1, 1, 1, 0, 0, 0}},
      {"logout", [&] { logic_->ToolButtonZelmoDisconnectClick(); }, {1, 0, 0, 0, 1, 1, 0, 0, 0}},
      {"failed logout after a new connection",
       [&] {
         // Reconnects, then drops the server so the logout call fails. The row shows the window
         // still treats itself as connected (Disconnect on, Connect off), while no target is
         // chosen, so the sources group stays off.
         Connect();
         server_.reset();
         logic_->ToolButtonZelmoDisconnectClick();
       },
       {0, 1, 1, 0, 1, 1, 0, 0, 0}},
  };
  // Each step is checked twice, against the logic's own flag and against the view's, so a flag
  // changed in the logic but never pushed to the view also fails. Any box shown during a step that
  // the step did not take itself is an error.
  for (const Step& step : steps) {
    step.act();
    for (std::size_t i = 0; i < kRuled.size(); ++i) {
      EXPECT_EQ(logic_->Enabled(kRuled[i]), step.enabled[i] == 1)
          << step.what << ", control " << static_cast<int>(kRuled[i]);
      EXPECT_EQ(view_.Enabled(kRuled[i]), step.enabled[i] == 1)
          << step.what << ", control " << static_cast<int>(kRuled[i]) << " as the view shows it";
    }
    EXPECT_TRUE(TakeShown().empty()) << step.what;
  }
}

// The controls that no rule disables stay usable throughout, the sources group aside.
TEST_F(EnableRulesTest, OtherControlsAreNeverDisabled) {
  // Goes through connection, target choice, scan, pick and read, then logs out, so the listed
  // controls have passed through every kind of step before they are checked.
  ReadyToImport(0, "Kontakte");
  logic_->ToolButtonZelmoDisconnectClick();
  for (C control : {C::TabControlZelmo, C::ListBoxPersonal, C::ListBoxShared, C::NewFolder,
                    C::NewFolderType, C::CheckBoxDeletedFolder, C::SrcFoldersScan}) {
    EXPECT_TRUE(logic_->Enabled(control)) << static_cast<int>(control);
    EXPECT_TRUE(view_.Enabled(control)) << static_cast<int>(control);
  }
  // Enabled and Usable differ: after logout the scan button keeps its own enabled flag but is not
  // usable, because the sources group that holds it is disabled. The deleted-folder box stays
  // usable.
  EXPECT_FALSE(logic_->Usable(C::SrcFoldersScan)) << "inside the disabled sources group";
  EXPECT_TRUE(logic_->Usable(C::CheckBoxDeletedFolder));
}

}  // namespace
}  // namespace ravlen::window_test
