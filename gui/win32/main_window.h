#pragma once

// The main window: the form with Win32 and the common controls, and a thin view over the
// window's logic in core/. It forwards every event to MainWindowLogic and draws what the logic
// tells it; boxes and dialogs go through Dialogs, so tests can answer them.

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <map>
#include <string>

#include "core/main_window_dialogs.h"
#include "core/main_window_logic.h"
#include "gui/win32/dialogs.h"

namespace ravlen {

class TConnect;

class TMain : private DialogsView {
 public:
  // Makes the window and its controls (hidden; ShowWindow shows it). Without a server maker in
  // `options` it uses the program's (server_factory.h).
  explicit TMain(Dialogs& dialogs, MainWindowOptions options = {});
  ~TMain() override;
  TMain(const TMain&) = delete;
  TMain& operator=(const TMain&) = delete;

  // The connection dialog, created after the window and shown at each connection attempt.
  void SetConnectDialog(TConnect* connect) { Connect = connect; }
  // Where the next scan of the Outlook stores connects to.
  void SetOutlookSource(OutlookSource source) { logic_.SetOutlookSource(std::move(source)); }
  // The program ends its message loop when the window is gone.
  void SetQuitOnDestroy(bool quit) { quitOnDestroy_ = quit; }

  // The window; null once it is destroyed.
  HWND Handle() const { return hwnd_; }
  // A control's window; for the tool buttons the tool bar, for StatusBar the status bar.
  HWND Control(MainControl control) const;
  // The command of a tool button (0 for other controls).
  static int ToolCommand(MainControl control);

  // The window's keys for a message of a message loop (Tab, Escape, Enter on a button): true
  // when it was handled.
  bool PreTranslate(MSG& message);

  MainWindowLogic& Logic() { return logic_; }
  const MainWindowLogic& Logic() const { return logic_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Build();
  void UseDpi(UINT dpi);
  void Layout();
  SIZE FrameSize(SIZE client) const;
  void Command(int id, int code);
  void Notify(NMHDR* header);
  void ApplyEnabled(MainControl control);
  void FocusControl();

  // MainWindowView; the boxes and dialogs are DialogsView's.
  void SetText(MainControl control, const std::string& text) override;
  void SetEnabled(MainControl control, bool enabled) override;
  void SetVisible(MainControl control, bool visible) override;
  void SetItems(MainControl control, const std::vector<std::string>& items) override;
  void SetSelection(MainControl control, int index) override;
  // A maximum of 0 shows an empty bar.
  void SetProgressMaximum(int maximum) override;
  void SetProgressPosition(int position) override;
  void Repaint() override;
  std::optional<ConnectFields> ShowConnectDialog() override;
  void RunOnWorker(const std::function<void()>& work) override;
  void CallOnWindowThread(const std::function<void()>& call) override;
  void CloseLater() override;

  Dialogs& dialogs_;
  TConnect* Connect = nullptr;
  HWND hwnd_ = nullptr;
  HWND toolBar_ = nullptr;
  HWND statusBar_ = nullptr;
  std::array<HWND, kMainControlCount> controls_{};
  // Each control's own enabled flag; a group box's disables its children as a whole.
  std::array<bool, kMainControlCount> enabled_{};
  // The tool buttons' captions, shown as tips (the connect button shows its picture only).
  std::map<int, std::wstring> toolTexts_;
  HWND lastFocus_ = nullptr;
  DWORD windowThread_ = 0;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HFONT font_ = nullptr;
  HIMAGELIST toolImages_ = nullptr;
  bool built_ = false;
  bool settingText_ = false;
  bool quitOnDestroy_ = false;
  MainWindowLogic logic_;
};

}  // namespace ravlen
