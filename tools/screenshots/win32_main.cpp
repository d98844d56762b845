// ravlen-screenshots for Windows: drives the real Win32 windows through the same session as the
// Qt tool (connected, folders listed, a folder read, an import finished) and saves a picture of
// each step as the screen shows it. scripts/screenshot --windows runs it under Wine on a virtual
// X server against the stand-in server.
//
//   ravlen-screenshots HOST:PORT OUTPUT_DIR

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <functional>
#include <string>

#include "base/environment.h"
#include "base/utf8_win.h"
#include "gui/win32/connect_dialog.h"
#include "gui/win32/dialogs.h"
#include "gui/win32/form.h"
#include "gui/win32/main_window.h"
#include "png_file.h"
#include "reader/source_selection.h"

namespace {

using ravlen::MainControl;

// Handles the window's messages for a moment, so that what changed is drawn.
void Settle(ravlen::TMain& window) {
  // Pumps every waiting message for about 300 ms, sleeping 10 ms between passes, so repaints and
  // follow-up messages from the last step are handled before a picture is taken. A message for
  // which PreTranslate returns true is neither translated nor dispatched.
  const DWORD end = GetTickCount() + 300;
  while (GetTickCount() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!window.PreTranslate(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    Sleep(10);
  }
}

// The window with its frame, as the screen shows it.
bool Save(HWND hwnd, const std::string& dir, const char* name) {
  // Copies the window's rectangle from the screen itself, so the frame is included, and so is
  // anything lying over the window.
  RECT r;
  GetWindowRect(hwnd, &r);
  ravlen::RgbPicture picture;
  picture.width = r.right - r.left;
  picture.height = r.bottom - r.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // A 32-bit DIB section gives direct access to the pixels through `bits`: four bytes each, in
  // blue, green, red, unused order.
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied =
      BitBlt(memory, 0, 0, picture.width, picture.height, screen, r.left, r.top, SRCCOPY);
  // GDI may batch the BitBlt; GdiFlush makes sure the pixels are in `bits` before they are read.
  GdiFlush();
  if (copied) {
    const auto* bgrx = static_cast<const unsigned char*>(bits);
    picture.rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height * 3);
    // Reorders each pixel to red, green, blue and drops the fourth byte, as RgbPicture expects.
    for (int i = 0; i < picture.width * picture.height; ++i) {
      picture.rgb.insert(picture.rgb.end(), {bgrx[4 * i + 2], bgrx[4 * i + 1], bgrx[4 * i]});
    }
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  const std::string path = dir + "\\" + name + ".png";
  if (!copied || !ravlen::WritePng(path, picture)) {
    std::fprintf(stderr, "ravlen-screenshots: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

void Click(ravlen::TMain& window, MainControl control) {
  // ToolCommand gives 0 for a control that is not a tool button; such controls are clicked by
  // BM_CLICK on their own handle. Both messages are sent, not posted, so Click returns only after
  // the handler is done, including any modal dialog it opens.
  if (const int command = ravlen::TMain::ToolCommand(control)) {
    SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    return;
  }
  SendMessageW(window.Control(control), BM_CLICK, 0, 0);
}

// A choice as the user makes it: the selection, then the notification that follows.
void Choose(ravlen::TMain& window, MainControl control, int index, bool list) {
  HWND box = window.Control(control);
  // Setting the selection by message sends no notification. The SELCHANGE the control would send
  // is therefore sent to the main window by hand, with the control's ID and handle.
  SendMessageW(box, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(window.Handle(), WM_COMMAND,
               MAKEWPARAM(GetDlgCtrlID(box), list ? LBN_SELCHANGE : CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(box));
}

void Pick(ravlen::TMain& window, MainControl control, const std::string& textStart) {
  HWND box = window.Control(control);
  const std::wstring start = ravlen::Utf8ToWide(textStart);
  // Searches from the first item (-1) for an item that starts with the text, ignoring case. The
  // UTF-8 text is widened because it holds non-ASCII letters. When nothing matches, the selection
  // stays as it was.
  const int found = static_cast<int>(SendMessageW(box, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(start.c_str())));
  if (found != CB_ERR) {
    Choose(window, control, found, false);
  }
}

// Runs `step` from whatever message loop is under way (the modal dialog's too), once.
class Later {
 public:
  // Creates a message-only window and points its window procedure at Proc. The user data is stored
  // first, so Proc always finds `this`. Timer messages are fetched by any message loop on the
  // thread, so the step also runs inside a modal dialog's loop.
  explicit Later(std::function<void()> step) : step_(std::move(step)) {
    hwnd_ =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Later::Proc));
    SetTimer(hwnd_, 1, 200, nullptr);
  }
  // Destroying the window also ends its timer, so the step never runs after the Later is gone, and
  // not at all if that happens within 200 ms.
  ~Later() { DestroyWindow(hwnd_); }
  // Not copyable: the window holds a pointer to this object.
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
      // The timer is killed before the step runs, so a step that pumps messages itself does not
      // run a second time.
      KillTimer(hwnd, 1);
      auto* self = reinterpret_cast<Later*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      self->step_();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  std::function<void()> step_;
  HWND hwnd_ = nullptr;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ravlen-screenshots HOST:PORT OUTPUT_DIR\n");
    return 2;
  }
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::string host = ravlen::WideToUtf8(argv[1]);
  const std::string dir = ravlen::WideToUtf8(argv[2]);
  // Its result is not checked: a directory that already exists makes it fail, and one that cannot
  // be written to shows up when Save fails.
  CreateDirectoryW(argv[2], nullptr);

  bool ok = true;
  {
    ravlen::Dialogs dialogs;
    dialogs.SetScripted(true);  // the session's questions are answered here, not by a person
    ravlen::MainWindowOptions options;
    ravlen::OutlookChoice choice;
    choice.mailbox = ravlen::EnvironmentText("RAVLEN_MAILBOX");
    options.outlook = ravlen::ChooseOutlookSource(choice);
    ravlen::TMain window(dialogs, options);
    ravlen::TConnect connect(ravlen::ConnectDefaults{host, "demo", "demo"});
    window.SetConnectDialog(&connect);
    ravlen::CentreOnMonitor(window.Handle());  // as the program opens it
    ShowWindow(window.Handle(), SW_SHOWNORMAL);
    // Save reads from the screen, so the window must be in front and drawn before the first
    // picture.
    SetForegroundWindow(window.Handle());
    Settle(window);
    ok = Save(window.Handle(), dir, "1-start");

    {
      // Created before the click: the connect button opens the connect dialog modally, so Click
      // returns only after this step has pressed OK and the dialog has closed.
      Later fill([&] {
        // The stand-in speaks plain HTTP here.
        SendMessageW(connect.Control(ravlen::kIdSsl), CB_SETCURSEL, 0, 0);
        ok = Save(connect.Handle(), dir, "2-connect-dialog") && ok;
        SendMessageW(connect.Control(ravlen::kIdConnectOk), BM_CLICK, 0, 0);
      });
      Click(window, MainControl::ToolButtonZelmoConnect);
    }
    if (!window.Logic().Connected()) {
      std::fprintf(stderr, "ravlen-screenshots: could not connect to %s\n", host.c_str());
      return 1;
    }
    Choose(window, MainControl::ListBoxPersonal, 0, true);
    Click(window, MainControl::SrcFoldersScan);
    Pick(window, MainControl::SrcStores, "Persönliche Ordner");
    Pick(window, MainControl::SrcFolders, "Kontakte");
    Settle(window);
    ok = Save(window.Handle(), dir, "3-connected") && ok;
    Click(window, MainControl::SrcFoldersRead);
    Settle(window);
    ok = Save(window.Handle(), dir, "4-folder-read") && ok;
    Click(window, MainControl::srcImportButton);
    Settle(window);
    ok = Save(window.Handle(), dir, "5-import-finished") && ok;
  }
  CoUninitialize();
  return ok ? 0 : 1;
}
