/*
 * Implements the fixture shared by the window tests. SetUp makes a private temp folder, points the
 * temp-folder environment variable at a tmp subfolder, writes the default mailbox file, starts the
 * in-process server and creates a window whose logic drives a scripted view. The helpers act as a
 * user would: they set the view's selection or dialog fields first, then call the matching event
 * handler of the logic. outlook_, journal_ and newServer_ are read only when a window is made, so
 * a test must set them before calling NewWindow.
 */
#include "tests/core/main_window_fixture.h"
#include "zelmo/client/zelmo20_rpc.h"

#include <chrono>

namespace ravlen::window_test {

void MainWindowTest::StartServer(const std::vector<std::string>& standinArgs) {
  // The old server is destroyed before the new one is made, so a restart with other arguments
  // never has two servers alive at once.
  server_.reset();
  server_ = std::make_unique<standin_test::InProcessStandin>(standinArgs);
}

void MainWindowTest::SetUp() {
  folder_.emplace("ravlen-window");
  dir_ = folder_->Path();
  // The window's temporary pictures (and their clean-up) land in a folder of this test's own.
  std::filesystem::create_directory(dir_ / "tmp");
  tempFolder_.emplace(test::kTempFolderVariable, (dir_ / "tmp").string());
  UseMailbox(SmallMailbox());
  StartServer();
  NewWindow();
}

void MainWindowTest::NewWindow() {
  // The old logic is released before view_ is replaced, because it was built over view_.
  logic_.reset();
  view_ = test::ScriptedMainView();
  MainWindowOptions options;
  TZ20RpcOptions rpc;
  rpc.timeout = std::chrono::seconds(20);
  // A test's newServer_ replaces the program's RPC client maker. Otherwise each connection uses a
  // client with a 20 second timeout.
  options.newServer = newServer_ ? newServer_ : TZ20RpcMaker(rpc);
  options.outlook = outlook_;
  options.journal = journal_;
  logic_ = std::make_unique<MainWindowLogic>(view_, options);
  // FormCreate runs as the program's form would at startup, so a new window starts from the
  // initial enable state.
  logic_->FormCreate();
}

void MainWindowTest::TearDown() {
  // Teardown runs in reverse order of dependence: the window before the server it talks to, and
  // the environment variable before the folder it names is deleted.
  logic_.reset();
  server_.reset();
  tempFolder_.reset();
  folder_.reset();
}

void MainWindowTest::UseMailbox(const json& mailbox) {
  const auto path = dir_ / "mailbox.json";
  test::WriteFile(path, mailbox.dump());
  outlook_ = OutlookSource::ForFile(path.string());
  // logic_ is still empty when SetUp calls this before NewWindow, so only later calls hand the new
  // source to a live window.
  if (logic_) {
    logic_->SetOutlookSource(outlook_);
  }
}

void MainWindowTest::Connect(const std::string& user, const std::string& password, bool cancel) {
  view_.connectFields.reset();
  if (!cancel) {
    // A cancelled dialog leaves connectFields empty. Otherwise the fields name the local server's
    // current port.
    view_.connectFields = ConnectFields{"http://", "127.0.0.1:" + std::to_string(server_->port()),
                                        "index.php", user, password};
  }
  const int dialogs = view_.connectDialogs;
  logic_->ToolButtonZelmoConnectClick();
  EXPECT_EQ(view_.connectDialogs, dialogs + 1) << "the connection dialog was not shown";
}

void MainWindowTest::ClickLine(C list, int row) {
  // A row that does not exist stops this helper before the handler sees the click. The ASSERT
  // returns only from the helper, not from the calling test.
  ASSERT_LT(static_cast<std::size_t>(row), view_.Items(list).size());
  view_.SetSelection(list, row);
  // byUser true marks this as a user click, which the folder tests show clears the selection in
  // the other list.
  logic_->ListBoxSelectionChange(list, row, /*byUser=*/true);
}

void MainWindowTest::Pick(C box, const std::string& textStart) {
  const auto items = view_.Items(box);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The first item whose text starts with textStart is chosen, so a short prefix such as
    // "Kalender (" picks the first match. If nothing matches, a failure is added and no handler
    // runs.
    if (items[i].starts_with(textStart)) {
      view_.SetSelection(box, static_cast<int>(i));
      // Any box other than SrcStores is treated as the folder box.
      if (box == C::SrcStores) {
        logic_->SrcStoresChange(static_cast<int>(i));
      } else {
        logic_->SrcFoldersChange(static_cast<int>(i));
      }
      return;
    }
  }
  ADD_FAILURE() << "no item " << textStart;
}

void MainWindowTest::ReadyToImport(int tab, const std::string& folder, int targetRow) {
  Connect();
  SelectTab(tab);
  ClickLine(C::ListBoxPersonal, targetRow);
  logic_->SrcFoldersScanClick();
  Pick(C::SrcStores, "Persönliche Ordner");
  Pick(C::SrcFolders, folder);
  logic_->SrcFoldersReadClick();
  ASSERT_TRUE(logic_->Usable(C::srcImportButton));
}

std::vector<std::string> MainWindowTest::TakeShown() {
  // The shown list is moved out and then cleared explicitly, because a moved-from vector is not
  // guaranteed to be empty. Each call therefore returns only what was shown since the previous
  // call.
  std::vector<std::string> shown = std::move(view_.shown);
  view_.shown.clear();
  return shown;
}

}  // namespace ravlen::window_test
