#pragma once

namespace ravlen::cli {

// Ctrl-C while an import runs: the first one asks the run to stop after the current entry (it
// then still prints its summary, writes its log and logs out); the second one ends the program
// at once, as Ctrl-C does elsewhere. One object at a time; the destructor puts the usual
// handling back.
class InterruptRequest {
 public:
  InterruptRequest();
  ~InterruptRequest();
  InterruptRequest(const InterruptRequest&) = delete;
  InterruptRequest& operator=(const InterruptRequest&) = delete;

  // True once the first Ctrl-C has come.
  bool Requested() const;
};

}  // namespace ravlen::cli
