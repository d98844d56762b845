/*
 * Builds and tears down each window test, and drives the window through Qt's test events as a user
 * would. SetUp makes a private folder with a tmp subfolder that an environment variable points at,
 * writes the small mailbox, starts the in-process server and opens a main window with scripted
 * dialogs and a connection dialog. The helpers click list lines, pick combo items and connect,
 * then read back lines, items, the status text and the dialogs that the scripted Dialogs recorded.
 * Options reads outlook_ and newServer_ only when a window is made, so later changes reach only
 * later windows unless UseMailbox passes the source on.
 */
#include "window_fixture.h"
#include "zelmo/client/zelmo20_rpc.h"

#include <QComboBox>
#include <QTest>
#include <QTimer>

namespace ravlen::gui_test {

void WindowTest::StartServer(const std::vector<std::string>& standinArgs) {
  // Resetting first ends the old server before the new one is constructed; assigning alone would
  // build the new one while the old one still exists.
  server_.reset();
  server_ = std::make_unique<standin_test::InProcessStandin>(standinArgs);
}

void WindowTest::SetUp() {
  // This must come first: dir_ is read by the tmp folder, by UseMailbox and through the
  // environment variable below.
  folder_.emplace("ravlen-gui");
  dir_ = folder_->Path();
  // The window's temporary pictures (and their clean-up) land in a folder of this test's own.
  std::filesystem::create_directory(dir_ / "tmp");
  // Points test::kTempFolderVariable at the tmp folder; TearDown resets this before folder_ itself
  // goes.
  tempFolder_.emplace(test::kTempFolderVariable, (dir_ / "tmp").string());
  // No window exists yet, so this only stores outlook_, which Options then hands to the first
  // window.
  UseMailbox(SmallMailbox());
  StartServer();

  dialogs_.SetScripted(true);
  // These defaults aim at port 1 on loopback; Connect overwrites domain, user and password before
  // each use.
  connect_ = std::make_unique<TConnect>(ConnectDefaults{"127.0.0.1:1", "nobody", "none"});
  NewWindow();
}

void WindowTest::NewWindow() {
  window_.reset();
  window_ = std::make_unique<TMain>(dialogs_, Options());
  // The window gets only the dialog's raw pointer, so the dialog must outlive it, which TearDown's
  // order keeps.
  window_->SetConnectDialog(connect_.get());
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // Keyboard shortcuts (Escape) reach the active window only.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

// The window goes first because it uses the dialog and the server; the folder goes last because
// the server and the tmp folder live in it.
void WindowTest::TearDown() {
  window_.reset();
  connect_.reset();
  server_.reset();
  tempFolder_.reset();
  folder_.reset();
}

void WindowTest::UseMailbox(const json& mailbox) {
  const auto path = dir_ / "mailbox.json";
  test::WriteFile(path, mailbox.dump());
  outlook_ = OutlookSource::ForFile(path.string());
  // A window that already exists takes the new source at once; later windows get it through
  // Options.
  if (window_) {
    window_->SetOutlookSource(outlook_);
  }
}

MainWindowOptions WindowTest::Options() const {
  MainWindowOptions options;
  TZ20RpcOptions rpc;
  rpc.timeout = std::chrono::seconds(20);
  // A client factory set by the test wins; otherwise the program's RPC client is used with a
  // 20-second timeout.
  options.newServer = newServer_ ? newServer_ : TZ20RpcMaker(rpc);
  options.outlook = outlook_;
  return options;
}

void WindowTest::Connect(const std::string& user, const std::string& password, bool cancel) {
  connect_->ssl->setCurrentIndex(0);  // http://
  connect_->domain->setText(QString("127.0.0.1:%1").arg(server_->port()));
  connect_->uri->setText("index.php");
  connect_->User->setText(QString::fromStdString(user));
  connect_->Password->setText(QString::fromStdString(password));
  bool shown = false;
  // The dialog is modal, so trigger() below blocks in its event loop. This zero-delay timer runs
  // inside that loop, records whether the dialog showed, then clicks Connect1 when cancel is set
  // or presses Return.
  QTimer::singleShot(0, connect_.get(), [&] {
    shown = connect_->isVisible();
    if (cancel) {
      QTest::mouseClick(connect_->Connect1, Qt::LeftButton);
    } else {
      QTest::keyClick(connect_.get(), Qt::Key_Return);  // the default button
    }
  });
  window_->ToolButtonZelmoConnect->trigger();
  EXPECT_TRUE(shown) << "the connection dialog was not shown";
  // The offscreen platform does not hand the focus back when the dialog closes.
  window_->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

void WindowTest::ClickLine(QListWidget* list, int row) {
  ASSERT_LT(row, list->count());
  const QRect rect = list->visualItemRect(list->item(row));
  // A real mouse click in the viewport at the row's centre makes the list see a selection by the
  // user, not one made by setSelected.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void WindowTest::DoubleClickLine(QListWidget* list, int row) {
  // A negative row aims at the horizontal middle, 3 pixels above the viewport's bottom edge, e.g.
  // (100, 197) in a 200×200 viewport.
  const QPoint at = row < 0 ? QPoint(list->viewport()->width() / 2, list->viewport()->height() - 3)
                            : list->visualItemRect(list->item(row)).center();
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void WindowTest::Pick(QComboBox* box, const QString& textStart) {
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemText(i).startsWith(textStart)) {
      box->setCurrentIndex(i);
      // Emitted by hand because setCurrentIndex alone does not emit activated, so handlers
      // connected to activated would not run.
      emit box->activated(i);
      return;
    }
  }
  // With no match the box stays unchanged and the test gets a non-fatal failure.
  ADD_FAILURE() << "no item " << textStart.toStdString();
}

std::vector<std::string> WindowTest::Lines(QListWidget* list) const {
  std::vector<std::string> lines;
  for (int i = 0; i < list->count(); ++i) {
    lines.push_back(list->item(i)->text().toStdString());
  }
  return lines;
}

std::vector<std::string> WindowTest::Items(QComboBox* box) const {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) {
    items.push_back(box->itemText(i).toStdString());
  }
  return items;
}

std::string WindowTest::Status() const {
  return window_->StatusBar->currentMessage().toStdString();
}

void WindowTest::ReadyToImport(int tab, const QString& folder, int targetRow) {
  Connect();
  window_->TabControlZelmo->setCurrentIndex(tab);
  ClickLine(window_->ListBoxPersonal, targetRow);
  QTest::mouseClick(window_->SrcFoldersScan, Qt::LeftButton);
  Pick(window_->SrcStores, "Persönliche Ordner");
  Pick(window_->SrcFolders, folder);
  QTest::mouseClick(window_->SrcFoldersRead, Qt::LeftButton);
  // Each step above enables the next one, so a failure earlier shows up here as a disabled import
  // button.
  ASSERT_TRUE(window_->srcImportButton->isEnabled());
}

std::vector<std::string> WindowTest::TakeShown() {
  // By DialogKind, in its order.
  static const char* kKinds[] = {"message",  "information", "error", "item error",
                                 "question", "save",        "open",  "password"};
  std::vector<std::string> shown;
  for (const ShownDialog& dialog : dialogs_.Shown()) {
    // For example, a question with caption "A" and text "B" becomes "question|A|B".
    shown.push_back(std::string(kKinds[static_cast<int>(dialog.kind)]) + "|" + dialog.caption +
                    "|" + dialog.text);
  }
  // Clearing means the next call returns only dialogs shown after this one.
  dialogs_.ClearShown();
  return shown;
}

}  // namespace ravlen::gui_test
