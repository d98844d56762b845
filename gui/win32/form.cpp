/*
 * Holds the control tables of the main window and of the connection dialog, and the arithmetic
 * that turns a row into a rectangle on the screen. Place scales a row's 96-DPI bounds to the
 * window's DPI and moves or stretches them by the row's anchors as the client area outgrows its
 * designed size. For a control inside the tab control or a group box, it places that parent row
 * first and then anchors the child against the parent's own growth. PlaceControl applies the
 * rectangle and corrects drop-down lists, whose closed height does not follow their window height.
 * The helpers for fonts, centring and the program icon, including a thread hook that gives dialogs
 * the icon as they open, serve both windows.
 */
#include "gui/win32/form.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "gui/win32/resource_ids.h"

namespace ravlen {
namespace {

using C = MainControl;
using P = FormParent;

// SS_NOPREFIX shows an ampersand in a label's text as itself instead of underlining the next
// letter.
constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
// Every control starts its own WS_GROUP, so the dialog keys of IsDialogMessage treat each one as a
// stop of its own.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP;
constexpr DWORD kCheckBox = BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP;
// CBS_DROPDOWNLIST lets the user only pick an entry, never type one; WS_VSCROLL scrolls an opened
// list that is longer than its room.
constexpr DWORD kPickList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP;
// LBS_NOTIFY makes the list send LBN_SELCHANGE and LBN_DBLCLK, which TMain::Command passes on to
// the logic. LBS_NOINTEGRALHEIGHT keeps the exact height Place computes instead of rounding it
// down to whole items.
constexpr DWORD kList = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | WS_GROUP;
// Room for the opened list of a drop-down list.
constexpr int kPickListDropHeight = 160;
// Drawn under the controls placed over them.
constexpr DWORD kUnder = WS_CLIPSIBLINGS;

// Labels have no size in the table; theirs is wide enough for their texts.
constexpr std::array kMainForm{
    FormControl{kIdFirstControl,
                C::TabControlZelmo,
                WC_TABCONTROLW,
                kUnder,
                0,
                P::Window,
                {8, 72, 315, 369},
                kLeft | kTop | kRight | kBottom,
                L""},
    FormControl{kIdFirstControl + 1,
                {},
                L"STATIC",
                kLabel,
                0,
                P::TabControlZelmo,
                {7, 35, 200, 15},
                kTopLeft,
                L"Meine Ordner"},
    FormControl{kIdFirstControl + 2,
                C::ListBoxPersonal,
                L"LISTBOX",
                kList,
                WS_EX_CLIENTEDGE,
                P::TabControlZelmo,
                {7, 54, 258, 94},
                kLeft | kTop | kRight | kBottom,
                L""},
    FormControl{kIdFirstControl + 3,
                {},
                L"STATIC",
                kLabel,
                0,
                P::TabControlZelmo,
                {7, 159, 200, 15},
                kLeft | kBottom,
                L"Gemeinsame Ordner"},
    FormControl{kIdFirstControl + 4,
                C::ListBoxShared,
                L"LISTBOX",
                kList,
                WS_EX_CLIENTEDGE,
                P::TabControlZelmo,
                {7, 177, 258, 143},
                kLeft | kRight | kBottom,
                L""},
    FormControl{kIdFirstControl + 5,
                C::GroupBoxFolderOptions,
                L"BUTTON",
                BS_GROUPBOX | kUnder,
                0,
                P::Window,
                {334, 72, 261, 136},
                kTop | kRight,
                L"Ordneroptionen"},
    FormControl{kIdFirstControl + 6,
                {},
                L"STATIC",
                kLabel,
                0,
                P::GroupBoxFolderOptions,
                {9, 8, 120, 15},
                kTopLeft,
                L"Ordnername"},
    FormControl{kIdFirstControl + 7,
                C::NewFolder,
                L"EDIT",
                kEdit,
                WS_EX_CLIENTEDGE,
                P::GroupBoxFolderOptions,
                {9, 24, 240, 21},
                kTopLeft,
                L""},
    FormControl{kIdFirstControl + 8,
                {},
                L"STATIC",
                kLabel,
                0,
                P::GroupBoxFolderOptions,
                {9, 52, 70, 15},
                kTopLeft,
                L"Ordnertyp:"},
    FormControl{kIdFirstControl + 9,
                C::NewFolderType,
                L"COMBOBOX",
                kPickList,
                0,
                P::GroupBoxFolderOptions,
                {82, 48, 167, 21},
                kTopLeft,
                L""},
    FormControl{kIdFirstControl + 10,
                C::ButtonNewFolder,
                L"BUTTON",
                kButton,
                0,
                P::GroupBoxFolderOptions,
                {138, 75, 111, 23},
                kTopLeft,
                L"Ordner anlegen"},
    FormControl{kIdFirstControl + 11,
                C::CheckBoxDeletedFolder,
                L"BUTTON",
                kCheckBox,
                0,
                P::GroupBoxFolderOptions,
                {9, 101, 240, 17},
                kTopLeft,
                L"Zeige gelöschte Ordner"},
    FormControl{kIdFirstControl + 12,
                C::GroupBoxSources,
                L"BUTTON",
                BS_GROUPBOX | kUnder,
                0,
                P::Window,
                {334, 215, 261, 226},
                kRight | kBottom,
                L"Datenquellen"},
    FormControl{kIdFirstControl + 13,
                C::SrcStores,
                L"COMBOBOX",
                kPickList,
                0,
                P::GroupBoxSources,
                {9, 8, 240, 21},
                kTopLeft,
                L""},
    FormControl{kIdFirstControl + 14,
                C::SrcFolders,
                L"COMBOBOX",
                kPickList,
                0,
                P::GroupBoxSources,
                {8, 33, 240, 21},
                kTopLeft,
                L""},
    FormControl{kIdFirstControl + 15,
                C::SrcFoldersScan,
                L"BUTTON",
                kButton,
                0,
                P::GroupBoxSources,
                {8, 58, 111, 28},
                kTopLeft,
                L"Quellen laden"},
    // Below "Quellen laden": the row beside it is taken by "Einlesen...".
    FormControl{kIdFirstControl + 22,
                C::SrcOpenFile,
                L"BUTTON",
                kButton,
                0,
                P::GroupBoxSources,
                {8, 88, 241, 22},
                kTopLeft,
                L"Outlook-Datei öffnen..."},
    FormControl{kIdFirstControl + 16,
                C::SrcFoldersRead,
                L"BUTTON",
                kButton,
                0,
                P::GroupBoxSources,
                {138, 58, 111, 28},
                kTopLeft,
                L"Einlesen..."},
    FormControl{kIdFirstControl + 17,
                C::srcDataLabel,
                L"STATIC",
                kLabel,
                0,
                P::GroupBoxSources,
                {8, 111, 240, 17},
                kTopLeft,
                L""},
    FormControl{kIdFirstControl + 18,
                C::srcImportButton,
                L"BUTTON",
                kButton,
                0,
                P::GroupBoxSources,
                {8, 131, 240, 34},
                kTopLeft,
                L"Daten zu Zelmo 2.0 übertragen..."},
    // In the import button's place during a run.
    FormControl{kIdFirstControl + 19,
                C::srcStopButton,
                L"BUTTON",
                kButton,
                0,
                P::GroupBoxSources,
                {8, 131, 240, 34},
                kTopLeft,
                L"Import anhalten"},
    FormControl{kIdFirstControl + 20,
                C::ContactsDuplicatesCheckBox,
                L"BUTTON",
                kCheckBox,
                0,
                P::GroupBoxSources,
                {9, 167, 240, 17},
                kTopLeft,
                L"Doppelte Kontakte ignorieren"},
    FormControl{kIdFirstControl + 21,
                C::ImportProgressBar,
                PROGRESS_CLASSW,
                0,
                0,
                P::GroupBoxSources,
                {9, 187, 239, 15},
                kTopLeft,
                L""},
};

// The same style as kEdit; the password field adds ES_PASSWORD to it.
constexpr DWORD kConnectEdit = ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP;

// Every row sits directly on the dialog with top-left anchors, so no control moves when the window
// changes. The buttons' ids are IDOK and IDCANCEL, which the dialog keys send for Enter on the
// default button and for Escape. The ampersands in their texts underline the Alt key letter.
constexpr std::array kConnectForm{
    FormControl{kIdFirstConnectLabel,
                {},
                L"STATIC",
                kLabel,
                0,
                P::Window,
                {86, 5, 120, 17},
                kTopLeft,
                L"Domain"},
    FormControl{kIdFirstConnectLabel + 1,
                {},
                L"STATIC",
                kLabel,
                0,
                P::Window,
                {224, 5, 120, 17},
                kTopLeft,
                L"URI"},
    FormControl{kIdSsl, {}, L"COMBOBOX", kPickList, 0, P::Window, {8, 24, 72, 21}, kTopLeft, L""},
    FormControl{kIdDomain,
                {},
                L"EDIT",
                kConnectEdit,
                WS_EX_CLIENTEDGE,
                P::Window,
                {86, 24, 124, 21},
                kTopLeft,
                L""},
    FormControl{
        kIdSlashLabel, {}, L"STATIC", kLabel, 0, P::Window, {214, 28, 8, 15}, kTopLeft, L"/"},
    FormControl{kIdUri,
                {},
                L"EDIT",
                kConnectEdit,
                WS_EX_CLIENTEDGE,
                P::Window,
                {224, 24, 201, 21},
                kTopLeft,
                L""},
    FormControl{kIdFirstConnectLabel + 2,
                {},
                L"STATIC",
                kLabel,
                0,
                P::Window,
                {8, 64, 150, 17},
                kTopLeft,
                L"Benutzername"},
    FormControl{kIdFirstConnectLabel + 3,
                {},
                L"STATIC",
                kLabel,
                0,
                P::Window,
                {224, 64, 150, 17},
                kTopLeft,
                L"Passwort"},
    FormControl{kIdUser,
                {},
                L"EDIT",
                kConnectEdit,
                WS_EX_CLIENTEDGE,
                P::Window,
                {8, 83, 200, 21},
                kTopLeft,
                L""},
    FormControl{kIdPassword,
                {},
                L"EDIT",
                kConnectEdit | ES_PASSWORD,
                WS_EX_CLIENTEDGE,
                P::Window,
                {224, 83, 202, 21},
                kTopLeft,
                L""},
    FormControl{kIdConnectCancel,
                {},
                L"BUTTON",
                kButton,
                0,
                P::Window,
                {8, 128, 103, 35},
                kTopLeft,
                L"Ab&brechen"},
    FormControl{kIdConnectOk,
                {},
                L"BUTTON",
                BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP,
                0,
                P::Window,
                {323, 128, 103, 35},
                kTopLeft,
                L"&Verbinden"},
};

// Maps a FormParent to the container's row in `form`. It returns null for the window itself and
// when `form` has no row for that container.
const FormControl* ParentRow(FormParent parent, std::span<const FormControl> form) {
  std::optional<MainControl> control;
  switch (parent) {
    case P::Window:
      return nullptr;
    case P::TabControlZelmo:
      control = C::TabControlZelmo;
      break;
    case P::GroupBoxFolderOptions:
      control = C::GroupBoxFolderOptions;
      break;
    case P::GroupBoxSources:
      control = C::GroupBoxSources;
      break;
  }
  // Compares two optionals, so labels, whose control is empty, never match the container that was
  // set above.
  const auto row = std::find_if(form.begin(), form.end(),
                                [&](const FormControl& r) { return r.control == control; });
  return row == form.end() ? nullptr : &*row;
}

// One axis of an anchored control: it keeps its distance to the anchored edges.
void Span(bool first, bool second, int grow, int& position, int& length) {
  // Example with grow 40: both edges anchored stretches the length by 40; only the far edge moves
  // the position by 40 and keeps the size; neither edge moves it by 20, keeping it centred; only
  // the near edge leaves it unchanged.
  if (first && second) {
    length += grow;
  } else if (second) {
    position += grow;
  } else if (!first) {
    position += grow / 2;
  }
}

// Each anchor test is turned into a bool for Span, and the left, top, width and height are turned
// into a RECT whose right edge is left + width.
RECT Anchored(Bounds scaled, unsigned anchors, int growX, int growY) {
  Span(anchors & kLeft, anchors & kRight, growX, scaled.left, scaled.width);
  Span(anchors & kTop, anchors & kBottom, growY, scaled.top, scaled.height);
  return {scaled.left, scaled.top, scaled.left + scaled.width, scaled.top + scaled.height};
}

// Scale rounds each of the four values on its own.
Bounds Scaled(Bounds b, UINT dpi) {
  return {Scale(b.left, dpi), Scale(b.top, dpi), Scale(b.width, dpi), Scale(b.height, dpi)};
}

}  // namespace

// MulDiv computes length × dpi / 96 without overflow and rounds to the nearest pixel. For example,
// 15 at 120 DPI gives 18.75, which rounds to 19, and 72 at 144 DPI gives 108.
int Scale(int length, UINT dpi) {
  return MulDiv(length, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// SetWindowPos on a combobox sets the height of the closed box plus its opened list, so
// kPickListDropHeight is added. The closed height follows the selection field's item height
// instead. So it is measured afterwards and that item height (index -1) is changed by the
// difference.
void PlaceControl(HWND control, const FormControl& row, const RECT& r, UINT dpi) {
  const bool pickList = std::wstring_view(row.className) == L"COMBOBOX";
  const int height = r.bottom - r.top;
  SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left,
               pickList ? height + Scale(kPickListDropHeight, dpi) : height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (!pickList) {
    return;
  }
  // On a closed combobox, GetWindowRect reports only the visible, closed box.
  RECT closed;
  GetWindowRect(control, &closed);
  const int missing = height - (closed.bottom - closed.top);
  // Example: r is 21 high, the box came out 23 and the field's item height is 15. Then missing is
  // -2 and the item height becomes 13, at least 1. A failed CB_GETITEMHEIGHT (not positive) leaves
  // the field alone.
  if (missing != 0) {
    const LRESULT item = SendMessageW(control, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    if (item > 0) {
      SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                   std::max<LPARAM>(1, item + missing));
    }
  }
}

// If the system's metrics cannot be read, a 12-pixel Segoe UI scaled to `dpi` is used instead. A
// negative lfHeight asks for the character height, not the cell height. A positive `height`
// replaces only the size and keeps the face, for example 16 at 144 DPI gives -24.
HFONT CreateFormFont(UINT dpi, int height) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    metrics.lfMessageFont.lfHeight = -Scale(12, dpi);
    wcscpy_s(metrics.lfMessageFont.lfFaceName, L"Segoe UI");
  }
  if (height > 0) {
    metrics.lfMessageFont.lfHeight = -Scale(height, dpi);
  }
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

// EnumChildWindows visits every descendant, not only direct children. The font travels in the
// LPARAM because a lambda without captures converts to the callback type. FALSE sets the font
// without redrawing the control now.
void SetFontOfChildren(HWND window, HFONT font) {
  EnumChildWindows(
      window,
      [](HWND child, LPARAM font) -> BOOL {
        SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(font));
}

// rcWork leaves out the task bar. If the monitor cannot be read, the window stays where it is.
void CentreOnMonitor(HWND window, HWND anchor) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(anchor ? anchor : window, MONITOR_DEFAULTTONEAREST),
                       &monitor)) {
    return;
  }
  RECT frame;
  GetWindowRect(window, &frame);
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // std::max keeps a window that is larger than the work area from starting left of or above it.
  // For example, a work area 1920 wide and a window 2000 wide give (1920 - 2000) / 2 = -40, which
  // becomes the work area's left edge.
  const int left = std::max(work.left, work.left + (work.right - work.left - width) / 2);
  const int top = std::max(work.top, work.top + (work.bottom - work.top - height) / 2);
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetProgramIcon(HWND window) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Shared icons: loaded once per size and never destroyed, so a window may simply drop them.
  const auto load = [&](int size) {
    return reinterpret_cast<LPARAM>(
        LoadImageW(instance, MAKEINTRESOURCEW(RAVLEN_ICON_APP), IMAGE_ICON, size, size, LR_SHARED));
  };
  // The icon sizes come from the system metrics at the window's DPI. A size whose icon fails to
  // load is skipped, and the window keeps the icon it had.
  const UINT dpi = WindowDpi(window);
  if (const LPARAM bigIcon = load(GetSystemMetricsForDpi(SM_CXICON, dpi))) {
    SendMessageW(window, WM_SETICON, ICON_BIG, bigIcon);
  }
  if (const LPARAM smallIcon = load(GetSystemMetricsForDpi(SM_CXSMICON, dpi))) {
    SendMessageW(window, WM_SETICON, ICON_SMALL, smallIcon);
  }
}

// The hook has no module and the current thread's id, so it sees only this thread's windows. If
// SetWindowsHookExW fails, hook_ is null and nothing is hooked.
ProgramIconOnDialogs::ProgramIconOnDialogs()
    : hook_(SetWindowsHookExW(
          WH_CBT,
          [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // HCBT_ACTIVATE arrives before a window is activated, so the icon is in place when the
            // dialog first shows.
            if (code == HCBT_ACTIVATE) {
              HWND window = reinterpret_cast<HWND>(wParam);
              wchar_t name[16] = {};
              GetClassNameW(window, name, 16);
              // "#32770" is the class of message boxes and of the common file dialogs. A dialog
              // that already has a small icon keeps its own.
              if (std::wstring_view(name) == L"#32770" &&
                  SendMessageW(window, WM_GETICON, ICON_SMALL, 0) == 0) {
                SetProgramIcon(window);
              }
            }
            // Every hook code, handled or not, is passed on to the next hook.
            return CallNextHookEx(nullptr, code, wParam, lParam);
          },
          nullptr, GetCurrentThreadId())) {}

ProgramIconOnDialogs::~ProgramIconOnDialogs() {
  if (hook_) {
    UnhookWindowsHookEx(hook_);
  }
}

// GetDpiForWindow returns 0 for a handle that is not a window. 96 is then used, at which Scale
// leaves every length unchanged.
UINT WindowDpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

std::span<const FormControl> MainForm() {
  return kMainForm;
}

// A linear search by value that returns the first match, or null. Ids such as kIdFirstControl + 22
// are found wherever they stand, so the table's order (the tab order) need not follow the ids.
const FormControl* MainFormControl(MainControl control) {
  for (const FormControl& row : kMainForm) {
    if (row.control == control) {
      return &row;
    }
  }
  return nullptr;
}

// Labels have ids too, so this also finds rows that have no MainControl, as the WM_CTLCOLORSTATIC
// handling needs.
const FormControl* MainFormControlById(int id) {
  for (const FormControl& row : kMainForm) {
    if (row.id == id) {
      return &row;
    }
  }
  return nullptr;
}

std::span<const FormControl> ConnectForm() {
  return kConnectForm;
}

// The designed client size includes the tool bar and status bar areas, just as the rows' bounds
// do.
RECT Place(const FormControl& row, std::span<const FormControl> form, SIZE designedClient,
           SIZE client, UINT dpi) {
  // Growth is measured against the designed size at this DPI. For example, with the main window at
  // 96 DPI and a client area of 700 x 470, growX is 100 and growY is 0.
  const int growX = client.cx - Scale(designedClient.cx, dpi);
  const int growY = client.cy - Scale(designedClient.cy, dpi);
  const FormControl* parent = ParentRow(row.parent, form);
  if (parent == nullptr) {
    return Anchored(Scaled(row.bounds, dpi), row.anchors, growX, growY);
  }
  // The parent is placed the same way as a top-level row. Its growth is its placed size minus its
  // scaled designed size, and it drives the child's anchors. Continuing the example: the tab
  // control (left and right anchors) grows to 415 wide, so the personal list inside it grows from
  // 258 to 358. GroupBoxSources (right and bottom anchors) only moves 100 to the right, so its
  // top-left children keep their places inside it.
  const RECT outer = Anchored(Scaled(parent->bounds, dpi), parent->anchors, growX, growY);
  const int parentGrowX = (outer.right - outer.left) - Scale(parent->bounds.width, dpi);
  const int parentGrowY = (outer.bottom - outer.top) - Scale(parent->bounds.height, dpi);
  RECT inner = Anchored(Scaled(row.bounds, dpi), row.anchors, parentGrowX, parentGrowY);
  POINT origin{outer.left, outer.top};
  // The group boxes' children are measured from below the caption, at kGroupClientOffset. The tab
  // control's children are measured from its top-left corner, tabs included.
  if (row.parent != P::TabControlZelmo) {
    origin.x += Scale(kGroupClientOffset.x, dpi);
    origin.y += Scale(kGroupClientOffset.y, dpi);
  }
  OffsetRect(&inner, origin.x, origin.y);
  return inner;
}

}  // namespace ravlen
