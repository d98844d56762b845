/*
 * WindowTest runs the real main window and connection dialog on the test's own thread. Dialog
 * boxes are scripted, and each connection gets a FolderServer fake that records which threads
 * saved, can hold saves until cancelled, and fills empty folder lists. Clicks, list picks and tab
 * changes are sent as the same messages and notifications the controls would produce. Steps that
 * must run while a click is still busy (a modal dialog, a running import) are queued with During.
 * A timer on a message-only window then polls them from whatever message loop is dispatching on
 * this thread.
 */
#include "tests/gui/win32/window_fixture.h"

#include <commctrl.h>
#include <objbase.h>

#include <chrono>
#include <map>

#include "base/utf8_win.h"
#include "gui/win32/form.h"

namespace ravlen::win32_test {
namespace {

// These are returned only when the scripted server answers "[]" for a container list. The keys are
// the application names the window asks for.
const std::map<std::string, std::vector<std::string>> kPersonalFolders{
    {"Addressbook", {"Persönliches Adressbuch"}},
    {"Calendar", {"Mein Kalender"}},
    {"Tasks", {"Meine Aufgaben"}}};
const std::map<std::string, std::vector<std::string>> kSharedFolders{
    {"Addressbook", {"Gemeinsame Kontakte", "Firmenverzeichnis"}},
    {"Calendar", {"Urlaubskalender", "Räume"}},
    {"Tasks", {"Projektaufgaben", "Einkauf"}}};

// Only these methods are recorded in saveThreads and held back by slowSaves.
bool IsSave(const std::string& method) {
  return method == zelmo_method::kSaveContact || method == zelmo_method::kSaveEvent ||
         method == zelmo_method::kSaveTask || method == zelmo_method::kCreateRecurException;
}

}  // namespace

// The buffer has room for the terminator and is then cut to the count actually copied, which may
// be less than the reported length.
std::string WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return WideToUtf8(text);
}

// This runs on whichever thread makes the call, so during an import it runs on the worker. The
// wait ends when `cancelled` is true or after ten seconds, whichever comes first.
FolderServer::FolderServer() {
  beforeCall = [this](const std::string& method) {
    if (!IsSave(method)) {
      return;
    }
    saveThreads.push_back(GetCurrentThreadId());
    if (slowSaves) {
      std::unique_lock lock(mutex_);
      cancelled_.wait_for(lock, std::chrono::seconds(10), [this] { return cancelled; });
    }
  };
}

// Errors and any non-empty scripted answer pass through unchanged. Ids are numbered per call, for
// example "personal1" or "shared2". `folders.at` throws for an application not listed above.
ravlen::Result<std::string> FolderServer::GetContainer(const std::string& application,
                                                       const std::string& containerType,
                                                       const std::string& owner) {
  ravlen::Result<std::string> scripted =
      ScriptedServer::GetContainer(application, containerType, owner);
  if (!scripted || *scripted != "[]") {
    return scripted;
  }
  const auto& folders = containerType == "personal" ? kPersonalFolders : kSharedFolders;
  json answer = json::array();
  int n = 0;
  for (const std::string& name : folders.at(application)) {
    answer.push_back({{"id", containerType + std::to_string(++n)},
                      {"name", name},
                      {"is_deleted", 0},
                      {"account_grants", {{"addGrant", true}}}});
  }
  return answer.dump();
}

// The wait's predicate reads `cancelled` under mutex_. Calling ScriptedServer::Cancel under the
// same lock and notifying afterwards lets a held save re-check it at once, instead of sleeping out
// its ten seconds.
void FolderServer::Cancel() {
  {
    std::lock_guard lock(mutex_);
    ScriptedServer::Cancel();
  }
  cancelled_.notify_all();
}

void WindowTest::SetUp() {
  // Outlook is reached through COM on the window's thread, as in the program.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  folder_.emplace("ravlen-win32");
  dir_ = folder_->Path();
  // The window's temporary pictures (and their clean-up) land in a folder of this test's own.
  std::filesystem::create_directory(dir_ / "tmp");
  // Restored when tempFolder_ is reset in TearDown, before the folder itself is removed.
  tempFolder_.emplace(test::kTempFolderVariable, (dir_ / "tmp").string());
  UseMailbox(SmallMailbox());

  // A message-only window that exists just to carry During's timer. GWLP_USERDATA holds the
  // fixture so the static TimerProc can reach it, and the window procedure is replaced by
  // TimerProc.
  timerWindow_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
  SetWindowLongPtrW(timerWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(timerWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TimerProc));

  dialogs_.SetScripted(true);
  MainWindowOptions options;
  // Every connection gets a new FolderServer, with prepareServer_ applied before the window sees
  // it. server_ only points at it; the window owns it.
  options.newServer = [this](const std::string& address) {
    addresses_.push_back(address);
    auto server = std::make_unique<FolderServer>();
    if (prepareServer_) {
      prepareServer_(*server);
    }
    server_ = server.get();
    return server;
  };
  // UseMailbox ran before window_ existed, so the source reaches the window only through these
  // options.
  options.outlook = outlook_;
  window_ = std::make_unique<TMain>(dialogs_, options);
  connect_ = std::make_unique<TConnect>(ConnectDefaults{"zelmo.example", "nobody", "none"});
  window_->SetConnectDialog(connect_.get());
  ShowWindow(Window(), SW_SHOWNORMAL);
  UpdateWindow(Window());
}

// The window goes first, taking its server with it, while COM and the temporary folder are still
// there. CoUninitialize comes last.
void WindowTest::TearDown() {
  window_.reset();
  connect_.reset();
  DestroyWindow(timerWindow_);
  tempFolder_.reset();
  folder_.reset();
  CoUninitialize();
}

void WindowTest::UseMailbox(const json& mailbox) {
  mailbox_ = dir_ / "mailbox.json";
  test::WriteFile(mailbox_, mailbox.dump());
  outlook_ = OutlookSource::ForFile(mailbox_.string());
  if (window_) {
    window_->SetOutlookSource(outlook_);
  }
}

// Timer id 1 is the only one set, by During. A step returning false is simply polled again on the
// next tick.
LRESULT CALLBACK WindowTest::TimerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<WindowTest*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_TIMER && self != nullptr && self->step_) {
    if (self->step_()) {
      KillTimer(hwnd, 1);
      self->step_ = nullptr;
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Replaces any pending step. The timer fires only while some loop on this thread dispatches
// messages, for example inside a modal dialog or a wait started by Click.
void WindowTest::During(std::function<bool()> step) {
  step_ = std::move(step);
  SetTimer(timerWindow_, 1, 10, nullptr);
}

// Returns false after ten seconds. PreTranslate gets each message first, so keys such as Escape
// are handled as in the program's own loop.
bool WindowTest::PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!window_->PreTranslate(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    Sleep(5);
  }
  return true;
}

// ToolCommand is nonzero only for tool-bar buttons. Those get a mouse press and release at the
// button's centre, so the tool bar itself decides whether an enabled button reports the click.
void WindowTest::Click(C control) {
  if (const int command = TMain::ToolCommand(control)) {
    // The tool bar reports a click on an enabled button to the window.
    HWND toolBar = Control(control);
    RECT button;
    SendMessageW(toolBar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&button));
    const LPARAM at =
        MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    SendMessageW(toolBar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(toolBar, WM_LBUTTONUP, 0, at);
    return;
  }
  SendMessageW(Control(control), BM_CLICK, 0, 0);
}

// LB_SETCURSEL does not notify the parent, so the selection-change notification is sent by hand.
void WindowTest::ClickLine(C list, int row) {
  ASSERT_LT(row, static_cast<int>(SendMessageW(Control(list), LB_GETCOUNT, 0, 0)));
  SendMessageW(Control(list), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Control(list)), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Control(list)));
}

// Only the notification is sent; the selection stays whatever it was.
void WindowTest::DoubleClickLine(C list) {
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Control(list)), LBN_DBLCLK),
               reinterpret_cast<LPARAM>(Control(list)));
}

// Picks the first item that starts with textStart, so "Kontakte" also matches "Kontakte (2)".
void WindowTest::Pick(C box, const std::string& textStart) {
  const auto items = Items(box);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].starts_with(textStart)) {
      SendMessageW(Control(box), CB_SETCURSEL, i, 0);
      SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Control(box)), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(Control(box)));
      return;
    }
  }
  ADD_FAILURE() << "no item " << textStart;
}

void WindowTest::SelectTab(int tab) {
  HWND tabs = Control(C::TabControlZelmo);
  SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
  // TCM_SETCURSEL does not send TCN_SELCHANGE either, so the notification is built and sent here.
  NMHDR header{tabs, static_cast<UINT_PTR>(GetDlgCtrlID(tabs)), static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(Window(), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void WindowTest::Connect(const std::string& user, const std::string& password, bool cancel) {
  bool shown = false;
  // The dialog is modal inside Click, so it is filled in from a step that waits until its handle
  // exists.
  During([&] {
    HWND dialog = connect_->Handle();
    if (dialog == nullptr) {
      return false;
    }
    shown = true;
    SendMessageW(connect_->Control(kIdSsl), CB_SETCURSEL, 0, 0);  // http://
    SetWindowTextW(connect_->Control(kIdDomain), L"zelmo.test");
    SetWindowTextW(connect_->Control(kIdUri), L"index.php");
    SetWindowTextW(connect_->Control(kIdUser), Utf8ToWide(user).c_str());
    SetWindowTextW(connect_->Control(kIdPassword), Utf8ToWide(password).c_str());
    if (cancel) {
      SendMessageW(connect_->Control(kIdConnectCancel), BM_CLICK, 0, 0);
    } else {
      // Enter in a field presses the default button.
      PostMessageW(connect_->Control(kIdPassword), WM_KEYDOWN, VK_RETURN, 1);
    }
    return true;
  });
  Click(C::ToolButtonZelmoConnect);
  EXPECT_TRUE(shown) << "the connection dialog was not shown; boxes: "
                     << testing::PrintToString(TakeShown());
}

// If the import button stays disabled, the ASSERT ends only this helper. The calling test goes on
// unless it checks for a fatal failure.
void WindowTest::ReadyToImport(int tab, const std::string& folder, int targetRow) {
  Connect();
  SelectTab(tab);
  ClickLine(C::ListBoxPersonal, targetRow);
  Click(C::SrcFoldersScan);
  Pick(C::SrcStores, "Persönliche Ordner");
  Pick(C::SrcFolders, folder);
  Click(C::SrcFoldersRead);
  ASSERT_TRUE(Enabled(C::srcImportButton));
}

std::string WindowTest::Text(C control) const {
  return WindowText(Control(control));
}

std::string WindowTest::Status() const {
  // In simple mode the bar has its one text as part 0.
  HWND status = Control(C::StatusBar);
  // The low word of the answer is the text length.
  const auto length = LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0));
  std::wstring text(length + 1u, L'\0');
  SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(length);
  return WideToUtf8(text);
}

bool WindowTest::Enabled(C control) const {
  if (const int command = TMain::ToolCommand(control)) {
    return SendMessageW(Control(control), TB_ISBUTTONENABLED, command, 0) != 0;
  }
  return IsWindowEnabled(Control(control)) != FALSE;
}

// For ordinary controls this is also false while any parent is hidden.
bool WindowTest::Visible(C control) const {
  if (const int command = TMain::ToolCommand(control)) {
    return SendMessageW(Control(control), TB_ISBUTTONHIDDEN, command, 0) == 0;
  }
  return IsWindowVisible(Control(control)) != FALSE;
}

std::vector<std::string> WindowTest::Lines(C list) const {
  HWND window = Control(list);
  std::vector<std::string> lines;
  const auto count = SendMessageW(window, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(window, LB_GETTEXTLEN, i, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(window, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
    lines.push_back(WideToUtf8(text));
  }
  return lines;
}

std::vector<std::string> WindowTest::Items(C box) const {
  HWND window = Control(box);
  std::vector<std::string> items;
  const auto count = SendMessageW(window, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(window, CB_GETLBTEXTLEN, i, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(window, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
    items.push_back(WideToUtf8(text));
  }
  return items;
}

// Tabs and list boxes are asked with their own messages; every other control is treated as a combo
// box.
int WindowTest::Selected(C control) const {
  HWND window = Control(control);
  switch (control) {
    case C::TabControlZelmo:
      return static_cast<int>(SendMessageW(window, TCM_GETCURSEL, 0, 0));
    case C::ListBoxPersonal:
    case C::ListBoxShared:
      return static_cast<int>(SendMessageW(window, LB_GETCURSEL, 0, 0));
    default:
      return static_cast<int>(SendMessageW(window, CB_GETCURSEL, 0, 0));
  }
}

std::vector<std::string> WindowTest::TakeShown() {
  // By DialogKind, in its order.
  static const char* kKinds[] = {"message",  "information", "error", "item error",
                                 "question", "save",        "open",  "password"};
  std::vector<std::string> shown;
  for (const ShownDialog& dialog : dialogs_.Shown()) {
    shown.push_back(std::string(kKinds[static_cast<int>(dialog.kind)]) + "|" + dialog.caption +
                    "|" + dialog.text);
  }
  dialogs_.ClearShown();
  return shown;
}

}  // namespace ravlen::win32_test
