#ifdef _WIN32

#include "tests/zelmo/linux_companion.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <vector>

#include "base/utf8_win.h"

namespace ravlen::test {
namespace {

// Long enough for a loaded machine; a companion that never calls back fails the test.
constexpr int kStartLimitMs = 30000;
constexpr int kStartAttempts = 6;

}  // namespace

TLinuxCompanion::TLinuxCompanion(const std::vector<std::string>& args) {
  // Wine now and then closes the socket of a finished WinHTTP connection a second time, from a
  // thread of its own; when that handle number has meanwhile gone to the listener below, the
  // listener is gone too (WSAENOTSOCK). The companion of that try finds no listener and ends.
  // Before the next try Wine gets a moment for its late closes, and sockets held meanwhile take
  // the numbers it may still close, so the new listener gets another one.
  std::vector<TSocket> decoys;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (Start(args) != StartOutcome::kListenerLost)
      return;
    Sleep(200);
    decoys.push_back(TSocket::Loopback(false));
  }
}

TLinuxCompanion::StartOutcome TLinuxCompanion::Start(const std::vector<std::string>& args) {
  line_.clear();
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
    return StartOutcome::kFailed;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!listener.WaitReadable(kStartLimitMs)) {
    const bool lost = WSAGetLastError() == WSAENOTSOCK;
    if (lost) {
      listener.Release();  // its number may belong to another socket by now
    }
    line_ = lost ? "the listener for the companion was closed under it"
                 : "the companion did not call back";
    return lost ? StartOutcome::kListenerLost : StartOutcome::kFailed;
  }
  control_ = listener.Accept();
  char c = 0;
  while (control_.WaitReadable(kStartLimitMs) && control_.Receive(&c, 1) == 1 && c != '\n')
    line_ += c;
  ready_ = c == '\n';
  return ready_ ? StartOutcome::kReady : StartOutcome::kFailed;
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
