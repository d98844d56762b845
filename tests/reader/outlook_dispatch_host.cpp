// Serves the Outlook stand-in over a mailbox file as "Outlook.Application" to another program, as
// a running Outlook serves it, for as long as that program runs:
//
//   outlook-dispatch-host MAILBOX "COMMAND LINE"
//
// The command line is passed to CreateProcessW as it stands; the exit status is the command's.
// The objects are served from COM's own threads (a multi-threaded apartment), so waiting for the
// command keeps no call waiting.
#include <objbase.h>
#include <windows.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/utf8_win.h"
#include "tests/reader/dispatch_outlook.h"

namespace {

std::wstring ThisProgram() {
  std::vector<wchar_t> path(MAX_PATH);
  while (GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())) == path.size()) {
    path.resize(path.size() * 2);
  }
  return path.data();
}

int RunCommand(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::cerr << "outlook-dispatch-host: the command cannot be started (error " << GetLastError()
              << ")\n";
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::cerr << "usage: outlook-dispatch-host MAILBOX \"COMMAND LINE\"\n";
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::cerr << "outlook-dispatch-host: COM cannot be started\n";
    return 125;
  }
  int status = 125;
  try {
    ravlen::test::DispatchOutlook outlook(ravlen::WideToUtf8(argv[1]), ThisProgram());
    status = RunCommand(argv[2]);
    std::cerr << "outlook-dispatch-host: " << outlook.Calls() << " calls served\n";
  } catch (const std::exception& e) {
    std::cerr << "outlook-dispatch-host: " << e.what() << "\n";
  }
  CoUninitialize();
  return status;
}
