// Ravlen: the program with windows, on Win32 and the common controls.
//
//   ravlen.exe [--demo] [FILE]
//
// FILE (an Outlook data file or a mailbox file; "Öffnen mit Ravlen" passes one) is opened at the
// start; --demo offers the demo mailbox and the demo server's connection values.

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <optional>
#include <string>
#include <vector>

#include <shellapi.h>

#include "base/environment.h"
#include "base/errors.h"
#include "base/utf8_win.h"
#include "core/import_journal.h"
#include "gui/win32/connect_dialog.h"
#include "gui/win32/dialogs.h"
#include "gui/win32/form.h"
#include "gui/win32/main_window.h"
#include "gui/win32/server_factory.h"
#include "reader/source_selection.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Outlook is driven from the window's thread only.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  std::vector<std::string> arguments;
  int count = 0;
  if (LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) {
      arguments.push_back(ravlen::WideToUtf8(words[i]));
    }
    LocalFree(words);
  }
  ravlen::WindowArguments start;
  try {
    start = ravlen::ParseWindowArguments(arguments);
  } catch (const ravlen::Exception& e) {
    const std::wstring text =
        ravlen::Utf8ToWide(std::string(e.what()) + "\n\nAufruf: ravlen.exe [--demo] [DATEI]");
    MessageBoxW(nullptr, text.c_str(), L"Ravlen", MB_OK | MB_ICONERROR);
    return 2;
  }

  int status = 0;
  {
    const ravlen::ProgramIconOnDialogs icons;
    ravlen::Dialogs dialogs;
    ravlen::MainWindowOptions options;
    options.newServer =
        ravlen::ProgramServerFactory(ravlen::EnvironmentText("RAVLEN_CA_FILE").value_or(""));
    // RAVLEN_MAILBOX, else with --demo the demo mailbox, else Outlook itself; without
    // RAVLEN_PST_PASSWORD the window asks for a data file's password.
    ravlen::OutlookChoice choice;
    choice.mailbox = ravlen::EnvironmentText("RAVLEN_MAILBOX");
    if (choice.mailbox && choice.mailbox->empty()) {
      choice.mailbox.reset();  // an empty variable counts as unset
    }
    choice.pstPassword = ravlen::EnvironmentText("RAVLEN_PST_PASSWORD");
    choice.demo = start.demo;
    choice.programDirectory = ravlen::ProgramDirectory();
    options.outlook = ravlen::ChooseOutlookSource(choice);
    // Where Outlook is not installed the window offers an Outlook file instead, as where there
    // is no Outlook at all, rather than failing on the missing class at the first scan.
    CLSID outlookClass;
    if (options.outlook && options.outlook->kind == ravlen::OutlookSource::Kind::Outlook &&
        FAILED(CLSIDFromProgID(L"Outlook.Application", &outlookClass))) {
      options.outlook.reset();
    }
    // Without a folder for it (no %LOCALAPPDATA%) the window imports without a journal.
    std::optional<ravlen::ImportJournal> journal;
    if (const std::optional<std::string> path = ravlen::ImportJournal::DefaultPath()) {
      journal.emplace(*path);
      options.journal = &*journal;
    }
    ravlen::TMain Main(dialogs, options);
    ravlen::TConnect Connect(ravlen::ConnectDefaultsFromSettings(start.demo));
    Main.SetConnectDialog(&Connect);
    Main.SetQuitOnDestroy(true);
    // In the middle of its monitor, as the Qt window opens.
    ravlen::CentreOnMonitor(Main.Handle());
    ShowWindow(Main.Handle(), show);
    UpdateWindow(Main.Handle());
    if (start.file) {
      // Once the window is on the screen, so that a password dialog has it as its owner.
      Main.Logic().OpenSourceFile(*start.file);
    }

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
