#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

#include "base/errors.h"
#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "cli/terminal_progress.h"
#include "reader/outlook.h"

namespace ravlen::cli {

// Exit statuses of ravlen-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitItemsFailed = 1;
inline constexpr int kExitFailure = 2;

// A command that cannot be carried out: Outlook not reachable, an unknown store or folder, an
// output file that cannot be written, a failed login. The message is for the user as it stands.
class CommandError : public Exception {
 public:
  CommandError(const std::string& message, ErrorKind kind) : Exception(message, kind) {}
  std::string ClassName() const override { return "CommandError"; }
};

// Carries out a parsed command line (not help or version): connects to the Outlook source, runs
// the command and disconnects. Returns the exit status; throws CommandError and the reader's
// errors.
// A stop request (Ctrl-C, SIGTERM) ends the command at its next item.
int RunCommand(const CommandLine& line, const OutlookSource& source, std::ostream& out,
               const InterruptRequest& interrupt);

// Reads a folder of the session's current store into items with its progress on the terminal;
// returns the number of items that could not be read. A stop request ends the reading at the next
// item with CommandError (kind Cancelled).
std::uint32_t ReadItems(OutlookSession& session, const std::string& folder, TItemList& items,
                        TerminalProgress& progress, const InterruptRequest& interrupt);

}  // namespace ravlen::cli
