/*
 * TMain is the Win32 view of MainWindowLogic. It builds the tool bar, the status bar and every
 * MainForm row as direct children of one window, hands WM_COMMAND and WM_NOTIFY to the logic's
 * handlers, and carries out the logic's calls to set texts, items, selections, enabled and visible
 * states, and progress. controls_ maps each MainControl to its window. Both tool buttons map to
 * the tool bar, and ToolCommand picks the button. Layout re-places every control through Place
 * whenever the size or the DPI changes. RunOnWorker runs work on a second thread while this thread
 * keeps pumping messages, and CallOnWindowThread brings the worker's calls back through a sent
 * kCallMessage.
 */
#include "gui/win32/main_window.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <exception>
#include <thread>

#include "base/utf8_win.h"
#include "gui/win32/connect_dialog.h"
#include "gui/win32/form.h"
#include "gui/win32/resource_ids.h"
#include "gui/win32/server_factory.h"

namespace ravlen {
namespace {

constexpr const wchar_t* kWindowClass = L"RavlenMainWindow";
constexpr const wchar_t* kCaption = L"Ravlen - Zelmo 2.0 import tool";
// Without WS_CLIPCHILDREN: a group box draws only its frame and caption, so the window must erase
// the area under it, or that area keeps whatever the screen held there.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
// A call from the worker, run on the window's thread (lParam: const std::function<void()>*).
constexpr UINT kCallMessage = WM_APP + 1;

// A factory already in the options is kept; only a missing one is replaced by
// ProgramServerFactory's default.
MainWindowOptions WithServerClient(MainWindowOptions options) {
  if (!options.newServer) {
    options.newServer = ProgramServerFactory();
  }
  return options;
}

// The buffer holds one extra character for the terminator. It is then cut to the count actually
// copied, so an empty control gives "".
std::string WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return WideToUtf8(text);
}

// A class that is already registered is reused, so a second TMain in the process does not fail at
// RegisterClassExW.
void RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, kWindowClass, &existing)) {
    return;
  }
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;  // until the window knows its TMain
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour brush, which is never deleted. It erases the area under the group boxes,
  // because the window has no WS_CLIPCHILDREN.
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kWindowClass;
  windowClass.hIcon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(RAVLEN_ICON_APP), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(RAVLEN_ICON_APP),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  RegisterClassExW(&windowClass);
}

}  // namespace

// The window starts with DefWindowProcW, so the messages sent during CreateWindowExW never reach
// OnMessage. GWLP_USERDATA is set before the procedure is swapped, so WindowProc finds `this` from
// the first message on. CW_USEDEFAULT is only a first size; Build sets the real frame.
// windowThread_ is what CallOnWindowThread compares against.
TMain::TMain(Dialogs& dialogs, MainWindowOptions options)
    : DialogsView(dialogs), dialogs_(dialogs), logic_(*this, WithServerClient(std::move(options))) {
  enabled_.fill(true);
  windowThread_ = GetCurrentThreadId();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClass(instance);
  hwnd_ = CreateWindowExW(0, kWindowClass, kCaption, kWindowStyle, kMainWindowBounds.left,
                          kMainWindowBounds.top, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                          instance, nullptr);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TMain::WindowProc));
  dialogs_.SetOwner(hwnd_);
  Build();
  logic_.FormCreate();
}

// The window is destroyed before the font and the tool pictures, so its controls never outlive
// them. If WM_NCDESTROY has already run, hwnd_ is null and only the logic and the resources are
// cleaned up.
TMain::~TMain() {
  if (hwnd_ != nullptr) {
    DestroyWindow(hwnd_);
  }
  logic_.FormDestroy();
  if (toolImages_ != nullptr) {
    ImageList_Destroy(toolImages_);
  }
  DeleteObject(font_);
}

// CCS_NORESIZE and CCS_NOPARENTALIGN keep the tool bar and the status bar from sizing themselves,
// so Layout alone places them. TB_BUTTONSTRUCTSIZE must come before any button is added.
void TMain::Build() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  toolBar_ =
      CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                      WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                          CCS_NOPARENTALIGN | CCS_NODIVIDER,
                      0, 0, 0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdToolBar)),
                      instance, nullptr);
  SendMessageW(toolBar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  toolTexts_[kIdConnectCommand] = L"Connect Zelmo 2.0";
  toolTexts_[kIdDisconnectCommand] = L"Disconnect";
  TBBUTTON buttons[2] = {};
  buttons[0].iBitmap = 0;
  buttons[0].idCommand = kIdConnectCommand;
  buttons[0].fsState = TBSTATE_ENABLED;
  buttons[0].fsStyle = BTNS_BUTTON;
  // Connect shows only its picture; its text reaches the user as the tooltip, through
  // TTN_GETDISPINFOW in Notify.
  buttons[0].iString = -1;  // the picture only
  buttons[1].iBitmap = 1;
  buttons[1].idCommand = kIdDisconnectCommand;
  // No TBSTATE_ENABLED: the Disconnect button starts disabled.
  buttons[1].fsStyle = BTNS_BUTTON;
  buttons[1].iString = reinterpret_cast<INT_PTR>(toolTexts_[kIdDisconnectCommand].c_str());

  statusBar_ = CreateWindowExW(
      0, STATUSCLASSNAMEW, nullptr,
      WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, 0, 0, 0, 0, hwnd_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdStatusBar)), instance, nullptr);
  // SB_SIMPLE gives one part, whose text SetText sets with SB_SIMPLEID.
  SendMessageW(statusBar_, SB_SIMPLE, TRUE, 0);

  // Every row, labels included, is created at zero size for Layout to place. Creation order is the
  // tab order. Only rows with a MainControl are kept in controls_; labels are reached later by id.
  for (const FormControl& row : MainForm()) {
    HWND control = CreateWindowExW(
        row.exStyle, row.className, row.text, WS_CHILD | WS_VISIBLE | row.style, 0, 0, 0, 0, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), instance, nullptr);
    if (row.control) {
      controls_[static_cast<std::size_t>(*row.control)] = control;
    }
  }
  // The tab control and the group boxes lie under the controls placed over them.
  for (MainControl under : {MainControl::TabControlZelmo, MainControl::GroupBoxFolderOptions,
                            MainControl::GroupBoxSources}) {
    // HWND_BOTTOM draws the containers first, so they do not paint over the controls placed on
    // them.
    SetWindowPos(Control(under), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Both tool buttons share the tool bar's handle; ToolCommand tells them apart where a call needs
  // the button.
  controls_[static_cast<std::size_t>(MainControl::ToolButtonZelmoConnect)] = toolBar_;
  controls_[static_cast<std::size_t>(MainControl::ToolButtonZelmoDisconnect)] = toolBar_;
  controls_[static_cast<std::size_t>(MainControl::StatusBar)] = statusBar_;
  // The progress bar runs from 0 to 100, one step at a time, until SetProgressMaximum changes the
  // range.
  SendMessageW(Control(MainControl::ImportProgressBar), PBM_SETRANGE32, 0, 100);
  SendMessageW(Control(MainControl::ImportProgressBar), PBM_SETSTEP, 1, 0);

  // UseDpi creates the font and the tool pictures, so the buttons are added with their images
  // already in place.
  UseDpi(WindowDpi(hwnd_));
  SendMessageW(toolBar_, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(buttons));
  SendMessageW(toolBar_, TB_SETBUTTONSIZE, 0,
               MAKELPARAM(Scale(kToolButtonSize.cx, dpi_), Scale(kToolButtonSize.cy, dpi_)));
  // The frame is computed from the designed client size at this DPI; the position is
  // kMainWindowBounds' left and top, unscaled.
  const SIZE frame =
      FrameSize({Scale(kMainWindowBounds.width, dpi_), Scale(kMainWindowBounds.height, dpi_)});
  SetWindowPos(hwnd_, nullptr, kMainWindowBounds.left, kMainWindowBounds.top, frame.cx, frame.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The WM_SIZE sent by the SetWindowPos above came while built_ was still false and was ignored.
  // So Layout runs here explicitly.
  built_ = true;
  Layout();
}

// Indexed by the enum's value; an entry that was never set holds null.
HWND TMain::Control(MainControl control) const {
  return controls_[static_cast<std::size_t>(control)];
}

// 0 means "not a tool button", which the callers test in their if-initialisers.
int TMain::ToolCommand(MainControl control) {
  switch (control) {
    case MainControl::ToolButtonZelmoConnect:
      return kIdConnectCommand;
    case MainControl::ToolButtonZelmoDisconnect:
      return kIdDisconnectCommand;
    default:
      return 0;
  }
}

// Adds the caption and borders of kWindowStyle, without a menu, at the current dpi_.
SIZE TMain::FrameSize(SIZE client) const {
  RECT frame{0, 0, client.cx, client.cy};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi_);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// The old font is replaced by one for the new DPI, and every child gets it. The tool pictures are
// loaded again at the scaled size, for example 48 at 144 DPI gives 72.
void TMain::UseDpi(UINT dpi) {
  dpi_ = dpi;
  DeleteObject(font_);
  font_ = CreateFormFont(dpi_);
  SetFontOfChildren(hwnd_, font_);

  const int picture = Scale(kToolPictureSize, dpi_);
  // ILC_COLOR32 keeps the icons' alpha channel. The list copies each icon, so the loaded handle is
  // destroyed at once.
  HIMAGELIST images = ImageList_Create(picture, picture, ILC_COLOR32, 2, 0);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (int icon : {RAVLEN_ICON_CONNECT, RAVLEN_ICON_DISCONNECT}) {
    HICON handle = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(icon), IMAGE_ICON, picture, picture, 0));
    ImageList_AddIcon(images, handle);
    DestroyIcon(handle);
  }
  SendMessageW(toolBar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(picture, picture));
  SendMessageW(toolBar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  // The tool bar does not own its image list. The new list is installed first, and only then is
  // the old one destroyed.
  if (toolImages_ != nullptr) {
    ImageList_Destroy(toolImages_);
  }
  toolImages_ = images;
  // The button size is set again after the bitmap size has changed.
  SendMessageW(toolBar_, TB_SETBUTTONSIZE, 0,
               MAKELPARAM(Scale(kToolButtonSize.cx, dpi_), Scale(kToolButtonSize.cy, dpi_)));
}

void TMain::Layout() {
  // Messages that arrive before Build has finished would find controls without a font or a size.
  if (!built_) {
    return;
  }
  RECT client;
  GetClientRect(hwnd_, &client);
  const SIZE size{client.right, client.bottom};
  SetWindowPos(toolBar_, nullptr, 0, 0, size.cx, Scale(kToolBarHeight, dpi_),
               SWP_NOZORDER | SWP_NOACTIVATE);
  const int statusHeight = Scale(kStatusBarHeight, dpi_);
  SetWindowPos(statusBar_, nullptr, 0, size.cy - statusHeight, size.cx, statusHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  const SIZE designed{kMainWindowBounds.width, kMainWindowBounds.height};
  for (const FormControl& row : MainForm()) {
    // GetDlgItem finds a row's window by its id, labels included, which controls_ does not hold.
    PlaceControl(GetDlgItem(hwnd_, row.id), row, Place(row, MainForm(), designed, size, dpi_),
                 dpi_);
  }
  // Erasing the whole client area repaints what lay under the group boxes, which draw only their
  // frame and caption.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// IsDialogMessageW gives the window the dialog keys: Tab, arrows, Enter, and Escape as WM_COMMAND
// IDCANCEL. Once the window is gone, nothing is taken.
bool TMain::PreTranslate(MSG& message) {
  return hwnd_ != nullptr && IsDialogMessageW(hwnd_, &message);
}

LRESULT CALLBACK TMain::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // self is null before the constructor has stored it and after WM_NCDESTROY has cleared it.
  auto* self = reinterpret_cast<TMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->OnMessage(message, wParam, lParam);
}

LRESULT TMain::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY:
      Notify(reinterpret_cast<NMHDR*>(lParam));
      return 0;
    case WM_KEYDOWN:
      // Escape while the window itself has the focus stops a run, just as IDCANCEL from the dialog
      // keys does.
      if (wParam == VK_ESCAPE) {
        logic_.srcStopButtonClick();
        return 0;
      }
      break;
    case kCallMessage: {
      // The logic's calls carry what they throw back to the worker themselves.
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return 0;
    }
    // lParam is the label's window. Only labels whose row lies on the tab page get the page's
    // colour; SetBkColor covers the text and the returned brush covers the rest. System colour
    // brushes are not deleted.
    case WM_CTLCOLORSTATIC:
      // Labels on the tab page in the page's colour (white where themed), not grey boxes.
      if (const FormControl* row =
              MainFormControlById(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
          row && row->parent == FormParent::TabControlZelmo) {
        const int page = IsAppThemed() ? COLOR_WINDOW : COLOR_BTNFACE;
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(page));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(page));
      }
      break;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      // The designed size is the smallest frame, so anchored growth never becomes negative.
      const SIZE minimum =
          FrameSize({Scale(kMainWindowBounds.width, dpi_), Scale(kMainWindowBounds.height, dpi_)});
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // The high and low words of wParam carry the same DPI. The suggested rectangle comes from
      // the system; Layout runs afterwards, even when the size did not change.
      UseDpi(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_ACTIVATE:
      // The focused control is remembered on deactivation, and FocusControl gives it back on
      // WM_SETFOCUS. break lets DefWindowProcW still handle the activation.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) {
          lastFocus_ = focus;
        }
      }
      break;
    case WM_SETFOCUS:
      FocusControl();
      return 0;
    case WM_CLOSE:
      // The logic may refuse the close; the window then stays.
      if (logic_.FormCloseQuery()) {
        DestroyWindow(hwnd_);
      }
      return 0;
    case WM_DESTROY:
      logic_.FormDestroy();
      // Only the program's main window ends the message loop when it closes.
      if (quitOnDestroy_) {
        PostQuitMessage(0);
      }
      return 0;
    case WM_NCDESTROY: {
      // WM_NCDESTROY is the last message. hwnd_ and the user data are cleared, so later calls and
      // messages see no window. The local copy is needed because hwnd_ is already null.
      HWND hwnd = hwnd_;
      hwnd_ = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void TMain::FocusControl() {
  HWND target = lastFocus_;
  if (target == nullptr || !IsWindow(target) || !IsWindowEnabled(target) ||
      !IsWindowVisible(target)) {
    // A remembered control that is gone, disabled or hidden is replaced by the first tab stop.
    target = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  }
  if (target != nullptr) {
    SetFocus(target);
  }
}

void TMain::Command(int id, int code) {
  MainWindowLogic& l = logic_;
  if (id == kIdConnectCommand) {
    l.ToolButtonZelmoConnectClick();
    return;
  }
  if (id == kIdDisconnectCommand) {
    l.ToolButtonZelmoDisconnectClick();
    return;
  }
  // IDCANCEL is what IsDialogMessageW sends for Escape.
  if (id == IDCANCEL) {  // Escape, from the dialog keys
    l.srcStopButtonClick();
    return;
  }
  const FormControl* row = MainFormControlById(id);
  if (row == nullptr || !row->control) {
    return;
  }
  const MainControl control = *row->control;
  HWND window = Control(control);
  // A list or combobox with no selection returns -1.
  auto selected = [&](UINT getSelection) {
    return static_cast<int>(SendMessageW(window, getSelection, 0, 0));
  };
  auto checked = [&] { return SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED; };
  switch (control) {
    case MainControl::NewFolder:
      // settingText_ is true only while SetText writes the field, so only the user's edits reach
      // NewFolderChange.
      if (code == EN_CHANGE && !settingText_) {
        l.NewFolderChange(WindowText(window));
      }
      break;
    case MainControl::NewFolderType:
      if (code == CBN_SELCHANGE) {
        l.NewFolderTypeChange(selected(CB_GETCURSEL));
      }
      break;
    case MainControl::SrcStores:
      if (code == CBN_SELCHANGE) {
        l.SrcStoresChange(selected(CB_GETCURSEL));
      }
      break;
    case MainControl::SrcFolders:
      if (code == CBN_SELCHANGE) {
        l.SrcFoldersChange(selected(CB_GETCURSEL));
      }
      break;
    case MainControl::ListBoxPersonal:
    case MainControl::ListBoxShared:
      if (code == LBN_SELCHANGE) {
        l.ListBoxSelectionChange(control, selected(LB_GETCURSEL), /*byUser=*/true);
      } else if (code == LBN_DBLCLK) {
        l.ListBoxDblClick(control);
      }
      break;
    case MainControl::CheckBoxDeletedFolder:
      if (code == BN_CLICKED) {
        l.CheckBoxDeletedFolderChange(checked());
      }
      break;
    case MainControl::ContactsDuplicatesCheckBox:
      if (code == BN_CLICKED) {
        l.ContactsDuplicatesCheckBoxChange(checked());
      }
      break;
    case MainControl::ButtonNewFolder:
      if (code == BN_CLICKED) {
        l.ButtonNewFolderClick();
      }
      break;
    case MainControl::SrcFoldersScan:
      if (code == BN_CLICKED) {
        l.SrcFoldersScanClick();
      }
      break;
    case MainControl::SrcOpenFile:
      if (code == BN_CLICKED) {
        l.SrcOpenFileClick();
      }
      break;
    case MainControl::SrcFoldersRead:
      if (code == BN_CLICKED) {
        l.SrcFoldersReadClick();
      }
      break;
    case MainControl::srcImportButton:
      if (code == BN_CLICKED) {
        l.srcImportButtonClick();
      }
      break;
    case MainControl::srcStopButton:
      if (code == BN_CLICKED) {
        l.srcStopButtonClick();
      }
      break;
    default:
      break;
  }
}

void TMain::Notify(NMHDR* header) {
  if (header->hwndFrom == Control(MainControl::TabControlZelmo) && header->code == TCN_SELCHANGE) {
    logic_.TabControlZelmoChange(
        static_cast<int>(SendMessageW(Control(MainControl::TabControlZelmo), TCM_GETCURSEL, 0, 0)));
  } else if (header->code == TTN_GETDISPINFOW) {
    // Tool bar tooltips ask with the button's command id in idFrom. The text points into the
    // toolTexts_ member, so it stays valid after this returns.
    const auto text = toolTexts_.find(static_cast<int>(header->idFrom));
    if (text != toolTexts_.end()) {
      reinterpret_cast<NMTTDISPINFOW*>(header)->lpszText = text->second.data();
    }
  }
}

void TMain::SetText(MainControl control, const std::string& text) {
  const std::wstring wide = Utf8ToWide(text);
  // Both tool buttons' texts are kept for their tooltips. Only Disconnect also shows its text on
  // the button, because Connect was added with no text (iString -1).
  if (const int command = ToolCommand(control)) {
    toolTexts_[command] = wide;
    if (command == kIdDisconnectCommand) {
      TBBUTTONINFOW info{};
      info.cbSize = sizeof info;
      info.dwMask = TBIF_TEXT;
      info.pszText = toolTexts_[command].data();
      SendMessageW(toolBar_, TB_SETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info));
    }
    return;
  }
  if (control == MainControl::StatusBar) {
    SendMessageW(statusBar_, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(wide.c_str()));
    return;
  }
  // The flag hides the EN_CHANGE that SetWindowTextW sends from the NewFolder handling in Command.
  settingText_ = true;
  SetWindowTextW(Control(control), wide.c_str());
  settingText_ = false;
}

// A control is enabled only when its own flag and its group's flag (from ControlGroup) are both
// set. Each control keeps its own flag, so enabling a group again brings back each child's own
// state.
void TMain::ApplyEnabled(MainControl control) {
  const std::size_t index = static_cast<std::size_t>(control);
  if (const int command = ToolCommand(control)) {
    SendMessageW(toolBar_, TB_ENABLEBUTTON, command, MAKELPARAM(enabled_[index] ? TRUE : FALSE, 0));
    return;
  }
  bool enabled = enabled_[index];
  if (const std::optional<MainControl> group = ControlGroup(control)) {
    enabled = enabled && enabled_[static_cast<std::size_t>(*group)];
  }
  EnableWindow(Control(control), enabled ? TRUE : FALSE);
}

void TMain::SetEnabled(MainControl control, bool enabled) {
  enabled_[static_cast<std::size_t>(control)] = enabled;
  ApplyEnabled(control);
  // Every control whose group is `control` is applied again with the group's new state.
  for (int i = 0; i < kMainControlCount; ++i) {
    if (ControlGroup(static_cast<MainControl>(i)) == control) {
      ApplyEnabled(static_cast<MainControl>(i));
    }
  }
}

void TMain::SetVisible(MainControl control, bool visible) {
  if (const int command = ToolCommand(control)) {
    // TB_HIDEBUTTON hides the button when its lParam is TRUE.
    SendMessageW(toolBar_, TB_HIDEBUTTON, command, MAKELPARAM(visible ? FALSE : TRUE, 0));
    return;
  }
  HWND window = Control(control);
  if (!visible && GetFocus() == window) {
    // The focus moves on, so that the keys keep working.
    SendMessageW(hwnd_, WM_NEXTDLGCTL, 0, FALSE);
  }
  // SW_SHOWNA shows the control without activating the window.
  ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void TMain::SetItems(MainControl control, const std::vector<std::string>& items) {
  HWND window = Control(control);
  // The tab control gets its tabs again, with none selected. The wide text lives until the end of
  // each pass, while TCM_INSERTITEMW reads it.
  if (control == MainControl::TabControlZelmo) {
    SendMessageW(window, TCM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::wstring text = Utf8ToWide(items[i]);
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text.data();
      SendMessageW(window, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(window, TCM_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  const bool list =
      control == MainControl::ListBoxPersonal || control == MainControl::ListBoxShared;
  SendMessageW(window, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    // The temporary wide string lives until the end of the full expression, so the pointer is
    // valid during SendMessageW.
    SendMessageW(window, list ? LB_ADDSTRING : CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Utf8ToWide(item).c_str()));
  }
  // After a refill nothing is selected, including when `items` is empty.
  SendMessageW(window, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void TMain::SetSelection(MainControl control, int index) {
  HWND window = Control(control);
  const auto at = static_cast<WPARAM>(index);
  switch (control) {
    case MainControl::TabControlZelmo:
      SendMessageW(window, TCM_SETCURSEL, at, 0);
      break;
    case MainControl::ListBoxPersonal:
    case MainControl::ListBoxShared:
      SendMessageW(window, LB_SETCURSEL, at, 0);
      break;
    case MainControl::CheckBoxDeletedFolder:
    case MainControl::ContactsDuplicatesCheckBox:
      // For the check boxes, 1 checks and any other value unchecks.
      SendMessageW(window, BM_SETCHECK, index == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    default:
      // The remaining controls are drop-down lists; -1 clears their selection.
      SendMessageW(window, CB_SETCURSEL, at, 0);
      break;
  }
}

void TMain::SetProgressMaximum(int maximum) {
  // At least 1, so a maximum of 0 gives the range 0 to 1 rather than an empty one.
  SendMessageW(Control(MainControl::ImportProgressBar), PBM_SETRANGE32, 0, std::max(maximum, 1));
}

void TMain::SetProgressPosition(int position) {
  SendMessageW(Control(MainControl::ImportProgressBar), PBM_SETPOS, static_cast<WPARAM>(position),
               0);
}

void TMain::Repaint() {
  // RDW_UPDATENOW paints at once instead of waiting for the next WM_PAINT.
  RedrawWindow(hwnd_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

std::optional<ConnectFields> TMain::ShowConnectDialog() {
  // Without a connection dialog set, this answers nullopt.
  if (Connect == nullptr) {
    return std::nullopt;
  }
  return Connect->ShowModal(hwnd_);
}

// The window handles its messages, and the worker's calls, until the worker has returned.
void TMain::RunOnWorker(const std::function<void()>& work) {
  // A manual-reset event: once set, it stays signalled for every later wait.
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // `work` throws nothing: the logic carries its failure back to this thread.
  std::thread worker([&] {
    work();
    SetEvent(finished);
  });
  std::optional<int> quit;
  // The wait ends with WAIT_OBJECT_0 when the worker is done; otherwise input has arrived.
  // MWMO_INPUTAVAILABLE also wakes for input that was already queued. Messages the worker sends
  // through CallOnWindowThread are delivered inside PeekMessageW, so its calls run here.
  while (MsgWaitForMultipleObjectsEx(1, &finished, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
         WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is kept rather than leaving the pump early, and it is posted again once the worker
      // has finished.
      if (message.message == WM_QUIT) {
        quit = static_cast<int>(message.wParam);
      } else if (!PreTranslate(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  worker.join();
  CloseHandle(finished);
  if (quit) {
    PostQuitMessage(*quit);  // for the loop around this one
  }
}

void TMain::CallOnWindowThread(const std::function<void()>& call) {
  // On the window's own thread, the call runs directly. From the worker, SendMessageW blocks until
  // the window thread has run it, so the reference to `call` stays valid.
  if (GetCurrentThreadId() == windowThread_) {
    call();
    return;
  }
  if (hwnd_ == nullptr) {
    return;  // nothing left to show it in
  }
  SendMessageW(hwnd_, kCallMessage, 0, reinterpret_cast<LPARAM>(&call));
}

void TMain::CloseLater() {
  // Posting lets the current handler return before WM_CLOSE asks the logic through FormCloseQuery.
  if (hwnd_ != nullptr) {
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  }
}

}  // namespace ravlen
