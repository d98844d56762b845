// Ravlen: the program with windows, on Win32 and the common controls.

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <optional>
#include <string>

#include "base/environment.h"
#include "core/import_journal.h"
#include "gui/win32/connect_dialog.h"
#include "gui/win32/dialogs.h"
#include "gui/win32/main_window.h"
#include "gui/win32/server_factory.h"
#include "reader/source_selection.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Outlook is driven from the window's thread only.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  int status = 0;
  {
    ravlen::Dialogs dialogs;
    ravlen::MainWindowOptions options;
    options.newServer =
        ravlen::ProgramServerFactory(ravlen::EnvironmentText("RAVLEN_CA_FILE").value_or(""));
    // RAVLEN_MAILBOX, else Outlook itself; without RAVLEN_PST_PASSWORD the window asks for a
    // data file's password.
    ravlen::OutlookChoice choice;
    choice.mailbox = ravlen::EnvironmentText("RAVLEN_MAILBOX");
    if (choice.mailbox && choice.mailbox->empty()) {
      choice.mailbox.reset();  // an empty variable counts as unset
    }
    choice.pstPassword = ravlen::EnvironmentText("RAVLEN_PST_PASSWORD");
    choice.programDirectory = ravlen::ProgramDirectory();
    options.outlook = ravlen::ChooseOutlookSource(choice);
    // Without a folder for it (no %LOCALAPPDATA%) the window imports without a journal.
    std::optional<ravlen::ImportJournal> journal;
    if (const std::optional<std::string> path = ravlen::ImportJournal::DefaultPath()) {
      journal.emplace(*path);
      options.journal = &*journal;
    }
    ravlen::TMain Main(dialogs, options);
    ravlen::TConnect Connect(ravlen::ConnectDefaultsFromBuild());
    Main.SetConnectDialog(&Connect);
    Main.SetQuitOnDestroy(true);
    ShowWindow(Main.Handle(), show);
    UpdateWindow(Main.Handle());

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
      if (!Main.PreTranslate(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    status = got == 0 ? static_cast<int>(message.wParam) : 1;
  }
  if (SUCCEEDED(com)) {
    CoUninitialize();
  }
  return status;
}
