#include "cli/interrupt.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace ravlen::cli {
namespace {

// A signal handler can reach nothing but a flag like this one.
std::atomic<bool> interrupted{false};

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  // FALSE passes the second one on to the default handler, which ends the process.
  return interrupted.exchange(true) ? FALSE : TRUE;
}
#else
struct sigaction previous {};

void OnInterrupt(int) {
  interrupted.store(true);
}
#endif

}  // namespace

InterruptRequest::InterruptRequest() {
  interrupted.store(false);
#ifdef _WIN32
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the handler runs once; the second SIGINT meets the default action and ends the
  // program. SA_RESTART: a request under way is not cut by the first one.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  ::sigaction(SIGINT, &action, &previous);
#endif
}

InterruptRequest::~InterruptRequest() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
#else
  ::sigaction(SIGINT, &previous, nullptr);
#endif
}

bool InterruptRequest::Requested() const {
  return interrupted.load();
}

}  // namespace ravlen::cli
