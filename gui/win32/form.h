#pragma once

// The forms as tables: every control of the main window and of the connection dialog with its
// kind, parent, bounds (at 96 DPI, relative to the parent) and anchors, in tab order. The
// windows create their controls from these tables and place them with Place().

#include <windows.h>

#include <optional>
#include <span>

#include "core/main_window_view.h"

namespace ravlen {

// Where a control's bounds are measured from. The controls of the tab control and of the group
// boxes are children of the main window (so that their notifications reach it), placed over
// their parent's area.
enum class FormParent { Window, TabControlZelmo, GroupBoxFolderOptions, GroupBoxSources };

enum Anchor : unsigned { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
inline constexpr unsigned kTopLeft = kLeft | kTop;

// A rectangle as the forms give it: left, top, width, height.
struct Bounds {
  int left, top, width, height;
};

struct FormControl {
  int id;                              // the control's id, in WM_COMMAND and WM_NOTIFY
  std::optional<MainControl> control;  // what the logic calls it; none for labels
  const wchar_t* className;
  DWORD style;  // besides WS_CHILD | WS_VISIBLE
  DWORD exStyle;
  FormParent parent;
  Bounds bounds;
  unsigned anchors;
  const wchar_t* text;
};

// The main window: client area 600 x 470 at (425, 266); tool bar 68 high at the top, status bar
// 23 high at the bottom.
inline constexpr Bounds kMainWindowBounds{425, 266, 600, 470};
inline constexpr int kToolBarHeight = 68;
inline constexpr int kStatusBarHeight = 23;
// Wider than the picture, so that "Disconnect" fits under it in the system's font.
inline constexpr SIZE kToolButtonSize{72, 66};
inline constexpr int kToolPictureSize = 48;
// The origin of a group box's children inside it: below its caption.
inline constexpr POINT kGroupClientOffset{0, 16};

// Control ids of the main window. The tool buttons' commands come from the tool bar.
enum MainId : int {
  kIdToolBar = 100,
  kIdStatusBar,
  kIdConnectCommand,
  kIdDisconnectCommand,
  kIdFirstControl = 200,
};

std::span<const FormControl> MainForm();
// The row of a logic's control in MainForm, if it has one (not the tool buttons and status bar).
const FormControl* MainFormControl(MainControl control);
const FormControl* MainFormControlById(int id);

// The connection dialog: client area 434 x 172 at (392, 254), fixed border.
inline constexpr Bounds kConnectDialogBounds{392, 254, 434, 172};
enum ConnectId : int {
  kIdConnectOk = IDOK,          // "&Verbinden", the default button
  kIdConnectCancel = IDCANCEL,  // "Ab&brechen"
  kIdSsl = 300,
  kIdDomain,
  kIdUri,
  kIdUser,
  kIdPassword,
  kIdSlashLabel,
  kIdFirstConnectLabel,
};
std::span<const FormControl> ConnectForm();

// Places a control of a form whose client area (designed clientSize at 96 DPI) now is `client`
// pixels, at `dpi`: its parent moves and grows by its anchors, and the control inside it.
RECT Place(const FormControl& row, std::span<const FormControl> form, SIZE designedClient,
           SIZE client, UINT dpi);

// A length of the forms (96 DPI) at `dpi`.
int Scale(int length, UINT dpi);

// Moves a control to `r`. A drop-down list gets room for its opened list, and its closed
// height is made r's.
void PlaceControl(HWND control, const FormControl& row, const RECT& r, UINT dpi);

// The font of the forms' controls at `dpi`: the system's message font, or one `height` pixels
// high (at 96 DPI). The caller deletes it.
HFONT CreateFormFont(UINT dpi, int height = 0);
// Gives every child of `window` the font.
void SetFontOfChildren(HWND window, HFONT font);
// The screen's DPI where `window` is.
UINT WindowDpi(HWND window);
// Moves `window` (its size kept) to the middle of the work area of the monitor it is on, or of
// `anchor`'s when given; never beyond the work area's top left corner.
void CentreOnMonitor(HWND window, HWND anchor = nullptr);
// Gives `window` Ravlen's icon in its title bar and task bar entry.
void SetProgramIcon(HWND window);

// While it lives, every dialog of the thread that made it (message boxes, the file dialogs)
// gets Ravlen's icon as it opens, where Windows would give it none or its default one.
class ProgramIconOnDialogs {
 public:
  ProgramIconOnDialogs();
  ~ProgramIconOnDialogs();
  ProgramIconOnDialogs(const ProgramIconOnDialogs&) = delete;
  ProgramIconOnDialogs& operator=(const ProgramIconOnDialogs&) = delete;

 private:
  HHOOK hook_;
};

}  // namespace ravlen
