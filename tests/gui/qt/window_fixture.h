#pragma once

// The real windows, offscreen, against the stand-in server over loopback and the Outlook
// stand-in over a mailbox file that the test writes. Dialog answers are scripted.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QListWidget>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gui/qt/connect_dialog.h"
#include "gui/qt/dialogs.h"
#include "gui/qt/main_window.h"
#include "tests/support/mailbox_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/zelmo-standin/support/in_process_standin.h"

namespace ravlen::gui_test {

using nlohmann::json;
using test::Folder;
using test::OneStoreMailbox;

// The mailbox and items of these tests, shared with the other window tests.
using test::window_data::Appointment;
using test::window_data::Contact;
using test::window_data::SmallMailbox;
using test::window_data::Task;

class WindowTest : public ::testing::Test {
 protected:
  // standinArgs: further arguments of the stand-in server (fault rules, release).
  void StartServer(const std::vector<std::string>& standinArgs = {});
  void SetUp() override;
  void TearDown() override;

  // Writes the mailbox and makes it the window's Outlook source (of windows made later too).
  void UseMailbox(const json& mailbox);
  // A new window in place of the one there is, shown and active.
  void NewWindow();
  // What the fixture's windows are made with.
  MainWindowOptions Options() const;
  // Fills the connection dialog, presses "&Verbinden" (or cancels) and waits for the handler.
  void Connect(const std::string& user = "demo", const std::string& password = "demo",
               bool cancel = false);
  // A click with the mouse on line `row` of a list, as the user makes it.
  void ClickLine(QListWidget* list, int row);
  void DoubleClickLine(QListWidget* list, int row);
  // Picks an item of a drop-down list as the user does.
  void Pick(QComboBox* box, const QString& textStart);
  std::vector<std::string> Lines(QListWidget* list) const;
  std::vector<std::string> Items(QComboBox* box) const;
  std::string Status() const;
  // Connected, target line `targetRow` of the personal list chosen, folder `folder` read on tab.
  void ReadyToImport(int tab, const QString& folder, int targetRow = 0);
  // Texts of the dialogs shown since the last call, "kind|caption|text" for readability.
  std::vector<std::string> TakeShown();

  std::optional<test::TempFolder> folder_;
  std::optional<test::ScopedEnv> tempFolder_;
  std::filesystem::path dir_;
  std::unique_ptr<standin_test::InProcessStandin> server_;
  Dialogs dialogs_;
  std::unique_ptr<TMain> window_;
  OutlookSource outlook_;
  std::unique_ptr<TConnect> connect_;
  // The server client of the windows made from now on; none: the program's.
  std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> newServer_;
};

}  // namespace ravlen::gui_test
