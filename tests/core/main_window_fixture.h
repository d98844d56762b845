#pragma once

// The window's logic over a scripted view, against the stand-in server in this process and the
// Outlook stand-in over a mailbox file that the test writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/main_window_logic.h"
#include "tests/core/scripted_main_view.h"
#include "tests/support/mailbox_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/zelmo-standin/support/in_process_standin.h"

namespace ravlen::window_test {

using nlohmann::json;
using test::Folder;
using test::OneStoreMailbox;
using C = MainControl;

// The mailbox and items of these tests, shared with the other window tests.
using test::window_data::Appointment;
using test::window_data::Contact;
using test::window_data::SmallMailbox;
using test::window_data::Task;

class MainWindowTest : public ::testing::Test {
 protected:
  // standinArgs: further arguments of the stand-in server (fault rules, release).
  void StartServer(const std::vector<std::string>& standinArgs = {});
  void SetUp() override;
  void TearDown() override;
  // A new window, as at the start of the program.
  void NewWindow();

  // Serves the mailbox from now on.
  void UseMailbox(const json& mailbox);
  // Fills the connection dialog for the stand-in server and presses "Verbinden" (or cancels).
  void Connect(const std::string& user = "demo", const std::string& password = "demo",
               bool cancel = false);
  // A line chosen by the user.
  void ClickLine(C list, int row);
  // An item of a drop-down list picked by the user, by the start of its text.
  void Pick(C box, const std::string& textStart);
  void SelectTab(int tab) { logic_->TabControlZelmoChange(tab); }
  std::vector<std::string> Lines(C list) const { return view_.Items(list); }
  std::string Status() const { return view_.Text(C::StatusBar); }
  // Connected, target line `targetRow` of the personal list chosen, folder `folder` read on tab.
  void ReadyToImport(int tab, const std::string& folder, int targetRow = 0);
  // The boxes and dialogs shown since the last call.
  std::vector<std::string> TakeShown();

  std::optional<test::TempFolder> folder_;
  std::optional<test::ScopedEnv> tempFolder_;
  std::filesystem::path dir_;
  std::unique_ptr<standin_test::InProcessStandin> server_;
  test::ScriptedMainView view_;
  std::unique_ptr<MainWindowLogic> logic_;
  // The mailbox that UseMailbox wrote, for the windows made after it too.
  OutlookSource outlook_;
  // The import journal of the windows made from now on; none unless a test gives one.
  const ImportJournal* journal_ = nullptr;
  // The server client of the windows made from now on; none: the program's.
  std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> newServer_;
};

}  // namespace ravlen::window_test
