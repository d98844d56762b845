#include "cli/interrupt.h"

#include <atomic>

#include "cli/command_error.h"
#include "zelmo/zelmo_server.h"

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
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};

void OnSignal(int) {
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
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the handler runs once; the second signal meets the default action and ends the
  // program. SA_RESTART: a call under way is not cut by the first one.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  ::sigaction(SIGINT, &action, &previousInterrupt);
  ::sigaction(SIGTERM, &action, &previousTerminate);
#endif
}

InterruptRequest::~InterruptRequest() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
#else
  ::sigaction(SIGINT, &previousInterrupt, nullptr);
  ::sigaction(SIGTERM, &previousTerminate, nullptr);
#endif
}

bool InterruptRequest::Requested() const {
  return interrupted.load();
}

void InterruptRequest::ThrowIfRequested() const {
  if (Requested()) {
    throw CommandError("stopped on request (Ctrl-C or a signal to end)", ErrorKind::Cancelled);
  }
}

CancelOnInterrupt::CancelOnInterrupt(const InterruptRequest& interrupt, ZelmoServer& server,
                                     std::chrono::milliseconds grace) {
  watcher_ = std::thread([this, &interrupt, &server, grace] {
    std::unique_lock lock(mutex_);
    // A signal handler cannot wake a condition variable, so the flag is looked at a few times a
    // second.
    constexpr auto kLook = std::chrono::milliseconds(100);
    while (!ending_ && !interrupt.Requested()) {
      wake_.wait_for(lock, kLook);
    }
    if (!ending_ && !wake_.wait_for(lock, grace, [this] { return ending_; })) {
      server.Cancel();
    }
  });
}

CancelOnInterrupt::~CancelOnInterrupt() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

}  // namespace ravlen::cli
