/*
 * Builds and runs the connection dialog from an in-memory template with no controls. When it
 * opens, Create makes the controls from ConnectForm, fills them from fields_ and sizes the window
 * for the DPI. DialogProc finds the TConnect through the pointer stored at WM_INITDIALOG and
 * copies the controls back into fields_ on OK or Cancel. On OK, when there is a place to remember
 * them, it writes the settings there. UseDpi and Layout run again when the DPI changes, so fonts
 * and positions follow the monitor.
 */
#include "gui/win32/connect_dialog.h"

#include <commctrl.h>

#include <array>
#include <vector>

#include "base/utf8_win.h"
#include "gui/win32/form.h"

namespace ravlen {
namespace {

// The combo box rows are added in this order, and the selected row index is read back as an index
// into this array.
constexpr std::array<const char*, 2> kSchemes{"http://", "https://"};
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// The "/" between host and path is drawn 13 pixels high.
constexpr int kSlashHeight = 13;

// The buffer holds the length plus one for the terminating NUL; it is then cut to the count
// actually copied.
std::string WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return WideToUtf8(text);
}

// A dialog template without controls: they are made in pixels when it opens.
std::vector<WORD> EmptyTemplate() {
  // The zeroed words after the DLGTEMPLATE stand for menu, class and caption; with zero controls,
  // size and position, Create places everything later.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
  auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
  dialog->style = kDialogStyle;
  const std::wstring caption = L"Verbinde mit Zelmo 2.0...";
  // Inserting before the last zero keeps that zero as the caption's terminator: menu 0, class 0,
  // caption characters, 0.
  words.insert(words.end() - 1, caption.begin(), caption.end());  // menu 0, class 0, caption
  return words;
}

}  // namespace

// Demo gives the demo server's values and password, remembered nowhere; otherwise the stored
// values come with an empty password, and the same places are used for remembering.
ConnectDefaults ConnectDefaultsFromSettings(bool demo, const ServerSettingsPlaces& places) {
  if (demo) {
    const ServerDefaults values = DemoServerDefaults();
    return {values.host, values.user, kDemoPassword, values.scheme, values.path, std::nullopt};
  }
  const ServerDefaults values = LoadServerDefaults(places);
  return {values.host, values.user, "", values.scheme, values.path, places};
}

TConnect::TConnect(const ConnectDefaults& defaults)
    : fields_{defaults.scheme, defaults.host, defaults.path, defaults.user, defaults.password},
      rememberIn_(defaults.rememberIn) {}

// The fonts made by UseDpi belong to this object and live until it is destroyed.
TConnect::~TConnect() {
  DeleteObject(font_);
  DeleteObject(slashFont_);
}

std::optional<ConnectFields> TConnect::ShowModal(HWND owner) {
  const std::vector<WORD> dialog = EmptyTemplate();
  // `this` reaches WM_INITDIALOG as lParam; the call returns the value given to EndDialog.
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
      &TConnect::DialogProc, reinterpret_cast<LPARAM>(this));
  // Cancel, closing and a failure to show all give nullopt; fields_ still keeps what was typed.
  if (result != IDOK) {
    return std::nullopt;
  }
  return fields_;
}

INT_PTR CALLBACK TConnect::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored with the dialog so that later messages find the object; messages that come before
    // this one find null and get the default handling.
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    reinterpret_cast<TConnect*>(lParam)->Create(hwnd);
    // Returning TRUE would let the dialog manager move the focus away from the combo box that
    // Create focused.
    return FALSE;  // the focus is set
  }
  auto* self = reinterpret_cast<TConnect*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (self == nullptr) {
    return FALSE;
  }
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        // Both buttons keep the typed values, so the next showing starts from them.
        self->KeepFields();
        if (LOWORD(wParam) == IDOK && self->rememberIn_) {
          // Not being able to remember costs the user a little typing next time, no more.
          const ConnectFields& f = self->fields_;
          (void)RememberServerSettings(*self->rememberIn_, {f.scheme, f.domain, f.uri, f.user});
        }
        // Cleared so that Handle and Control give null once the dialog is closed.
        self->hwnd_ = nullptr;
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_DPICHANGED: {
      // HIWORD of wParam carries the new DPI; the fonts are made first so that Layout works with
      // them.
      self->UseDpi(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      self->Layout();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void TConnect::Create(HWND hwnd) {
  hwnd_ = hwnd;
  for (const FormControl& row : ConnectForm()) {
    // Each control starts at zero size; Layout places it once the DPI is known.
    CreateWindowExW(row.exStyle, row.className, row.text, WS_CHILD | WS_VISIBLE | row.style, 0, 0,
                    0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), nullptr,
                    nullptr);
  }
  HWND ssl = Control(kIdSsl);
  int selected = 1;
  for (std::size_t i = 0; i < kSchemes.size(); ++i) {
    SendMessageW(ssl, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(kSchemes[i]).c_str()));
    if (fields_.scheme == kSchemes[i]) {
      selected = static_cast<int>(i);
    }
  }
  SendMessageW(ssl, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SetWindowTextW(Control(kIdDomain), Utf8ToWide(fields_.domain).c_str());
  SetWindowTextW(Control(kIdUri), Utf8ToWide(fields_.uri).c_str());
  SetWindowTextW(Control(kIdUser), Utf8ToWide(fields_.user).c_str());
  SetWindowTextW(Control(kIdPassword), Utf8ToWide(fields_.password).c_str());
  // Typed password characters show as asterisks.
  SendMessageW(Control(kIdPassword), EM_SETPASSWORDCHAR, L'*', 0);
  SendMessageW(hwnd, DM_SETDEFID, kIdConnectOk, 0);

  // UseDpi needs hwnd_, set at the start, and the controls made above, so it must come after them.
  UseDpi(WindowDpi(hwnd));
  // The scaled designed size is the client area; AdjustWindowRectExForDpi adds caption and frame
  // for the same DPI, so the client comes out at that size.
  RECT frame{0, 0, Scale(kConnectDialogBounds.width, dpi_),
             Scale(kConnectDialogBounds.height, dpi_)};
  AdjustWindowRectExForDpi(&frame, kDialogStyle, FALSE, WS_EX_DLGMODALFRAME, dpi_);
  SetWindowPos(hwnd, nullptr, kConnectDialogBounds.left, kConnectDialogBounds.top,
               frame.right - frame.left, frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // In the middle of the owner's monitor, as the Qt dialog opens, whatever the scaling.
  CentreOnMonitor(hwnd, GetWindow(hwnd, GW_OWNER));
  SetProgramIcon(hwnd);
  Layout();
  SetFocus(ssl);
}

void TConnect::UseDpi(UINT dpi) {
  dpi_ = dpi;
  // The old fonts are freed before new ones replace them, so each DPI change leaves only two
  // fonts.
  DeleteObject(font_);
  DeleteObject(slashFont_);
  font_ = CreateFormFont(dpi_);
  slashFont_ = CreateFormFont(dpi_, kSlashHeight);
  SetFontOfChildren(hwnd_, font_);
  // Sent after SetFontOfChildren, which gave the slash label the general font too; in the other
  // order the slash font would be lost.
  SendMessageW(Control(kIdSlashLabel), WM_SETFONT, reinterpret_cast<WPARAM>(slashFont_), TRUE);
}

void TConnect::Layout() {
  const SIZE designed{kConnectDialogBounds.width, kConnectDialogBounds.height};
  const SIZE client{Scale(designed.cx, dpi_), Scale(designed.cy, dpi_)};
  for (const FormControl& row : ConnectForm()) {
    // Each control's rectangle comes from its form row, the whole form, the designed size and the
    // scaled client size.
    PlaceControl(Control(row.id), row, Place(row, ConnectForm(), designed, client, dpi_), dpi_);
  }
}

void TConnect::KeepFields() {
  HWND ssl = Control(kIdSsl);
  const LRESULT scheme = SendMessageW(ssl, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected; the scheme then stays as it was.
  if (scheme >= 0 && scheme < static_cast<LRESULT>(kSchemes.size())) {
    fields_.scheme = kSchemes[static_cast<std::size_t>(scheme)];
  }
  fields_.domain = WindowText(Control(kIdDomain));
  fields_.uri = WindowText(Control(kIdUri));
  fields_.user = WindowText(Control(kIdUser));
  fields_.password = WindowText(Control(kIdPassword));
}

}  // namespace ravlen
