#pragma once

#include <string>

#include "base/errors.h"

namespace ravlen::cli {

// Exit statuses of ravlen-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitItemsFailed = 1;
inline constexpr int kExitFailure = 2;
// The import journal could not be written during an import: a re-run would send its entries
// again.
inline constexpr int kExitJournalLost = 3;

// A command that cannot be carried out: Outlook not reachable, an unknown store or folder, an
// output file that cannot be written, a failed login. The message is for the user as it stands.
class CommandError : public Exception {
 public:
  CommandError(const std::string& message, ErrorKind kind) : Exception(message, kind) {}
  std::string ClassName() const override { return "CommandError"; }
};

}  // namespace ravlen::cli
