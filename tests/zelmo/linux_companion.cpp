#ifdef _WIN32

#include "tests/zelmo/linux_companion.h"

#include <windows.h>

#include "base/utf8_win.h"

namespace ravlen::test {
namespace {

// Long enough for a loaded machine; a companion that never calls back fails the test.
constexpr int kStartLimitMs = 30000;

}  // namespace

TLinuxCompanion::TLinuxCompanion(const std::vector<std::string>& args) {
  TSocket listener = TSocket::Loopback();
  std::wstring command = Utf8ToWide(std::string("\"") + RAVLEN_WINE_COMPANION + "\" " +
                                    std::to_string(listener.Port()));
  for (const auto& arg : args)
    command += L" \"" + Utf8ToWide(arg) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(Utf8ToWide(RAVLEN_WINE_COMPANION).c_str(), command.data(), nullptr, nullptr,
                      FALSE, 0, nullptr, nullptr, &startup, &process)) {
    line_ = "cannot start " + std::string(RAVLEN_WINE_COMPANION) + " (error " +
            std::to_string(GetLastError()) + ")";
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!listener.WaitReadable(kStartLimitMs)) {
    line_ = "the companion did not call back";
    return;
  }
  control_ = listener.Accept();
  char c = 0;
  while (control_.WaitReadable(kStartLimitMs) && control_.Receive(&c, 1) == 1 && c != '\n')
    line_ += c;
  ready_ = c == '\n';
}

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string WindowsPathOfHostFile(const std::string& unixPath) {
  return "Z:" + unixPath;
}

}  // namespace ravlen::test

#endif  // _WIN32
