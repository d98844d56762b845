#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ravlen {
class ZelmoServer;
}

namespace ravlen::cli {

// Ctrl-C and SIGTERM (on Windows Ctrl-C and Ctrl-Break), from the start of every command: the
// first one asks the command to stop at the next item, so that it still logs out, removes its
// pictures, writes its log and prints its summary; the second one ends the program at once, as
// Ctrl-C does elsewhere. One object at a time; the destructor puts the usual handling back.
class InterruptRequest {
 public:
  InterruptRequest();
  ~InterruptRequest();
  InterruptRequest(const InterruptRequest&) = delete;
  InterruptRequest& operator=(const InterruptRequest&) = delete;

  // True once the first signal has come.
  bool Requested() const;
  // Throws CommandError (kind Cancelled) once the first signal has come.
  void ThrowIfRequested() const;
};

// While it lives, a stop request that the server call under way does not answer within `grace`
// cuts that call (Cancel(), from a thread of its own: a signal handler may not call it), so that
// a server that trickles or hangs cannot hold the stop back.
class CancelOnInterrupt {
 public:
  CancelOnInterrupt(const InterruptRequest& interrupt, ZelmoServer& server,
                    std::chrono::milliseconds grace = std::chrono::seconds(3));
  ~CancelOnInterrupt();
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace ravlen::cli
