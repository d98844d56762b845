#pragma once

// The real Win32 windows, driven with the messages that a user's clicks and keys send, against
// the scripted server in memory and the Outlook stand-in over a mailbox file that the test
// writes (or registered with COM as "Outlook.Application"). Dialog answers are scripted.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "gui/win32/connect_dialog.h"
#include "gui/win32/dialogs.h"
#include "gui/win32/main_window.h"
#include "tests/core/scripted_server.h"
#include "tests/support/mailbox_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace ravlen::win32_test {

using nlohmann::json;
using C = MainControl;
using test::window_data::SmallMailbox;

// The scripted server with folders on it: one personal and two shared per kind. Its saves wait
// for the stop button while `slowSaves` is set, and it notes the threads that saved.
class FolderServer : public test::ScriptedServer {
 public:
  FolderServer();
  ravlen::Result<std::string> GetContainer(const std::string& application,
                                           const std::string& containerType,
                                           const std::string& owner) override;
  void Cancel() override;

  std::atomic<bool> slowSaves = false;
  std::vector<DWORD> saveThreads;  // read once the run has ended

 private:
  std::mutex mutex_;
  std::condition_variable cancelled_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the mailbox and makes it the window's Outlook source.
  void UseMailbox(const json& mailbox);

  // Clicks a button, a check box or a tool button as the mouse does.
  void Click(C control);
  // The list box's or drop-down list's choice as the user makes it, and the notification that
  // follows; a drop-down item by the start of its text.
  void ClickLine(C list, int row);
  void DoubleClickLine(C list);
  void Pick(C box, const std::string& textStart);
  void SelectTab(int tab);
  // Fills the connection dialog while it is shown, then Enter (or "Ab&brechen").
  void Connect(const std::string& user = "demo", const std::string& password = "geheim",
               bool cancel = false);
  // Connected, target line `targetRow` of the personal list chosen, folder `folder` read on tab.
  void ReadyToImport(int tab, const std::string& folder, int targetRow = 0);

  // Runs `step` from the message loop under way (a dialog's too) every few milliseconds until
  // it returns true.
  void During(std::function<bool()> step);
  // Handles messages until `done` holds or 10 s have passed; whether it held.
  bool PumpUntil(const std::function<bool()>& done);

  HWND Window() const { return window_->Handle(); }
  HWND Control(C control) const { return window_->Control(control); }
  std::string Text(C control) const;
  std::string Status() const;
  bool Enabled(C control) const;
  bool Visible(C control) const;
  std::vector<std::string> Lines(C list) const;
  std::vector<std::string> Items(C box) const;
  int Selected(C control) const;
  // Texts of the dialogs shown since the last call, "kind|caption|text".
  std::vector<std::string> TakeShown();

  std::optional<test::TempFolder> folder_;
  std::optional<test::ScopedEnv> tempFolder_;
  std::filesystem::path dir_;
  std::filesystem::path mailbox_;
  OutlookSource outlook_;
  Dialogs dialogs_;
  std::unique_ptr<TMain> window_;
  std::unique_ptr<TConnect> connect_;
  // The server client of the last connection attempt, and what each new one gets first.
  FolderServer* server_ = nullptr;
  std::function<void(FolderServer&)> prepareServer_;
  std::vector<std::string> addresses_;

 private:
  static LRESULT CALLBACK TimerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND timerWindow_ = nullptr;
  std::function<bool()> step_;
};

std::string WindowText(HWND window);

}  // namespace ravlen::win32_test
