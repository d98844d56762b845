#pragma once

#include <ostream>

#include "cli/interrupt.h"
#include "reader/source_selection.h"

namespace ravlen::cli {

// What every command's run gets besides its own options.
struct CommandContext {
  // Where Outlook's data comes from, for the commands that read it. Without a mailbox Outlook
  // itself, which only Windows has.
  OutlookChoice outlook;
  std::ostream& out;
  // Ctrl-C and SIGTERM: the command stops at its next item.
  const InterruptRequest& interrupt;
};

}  // namespace ravlen::cli
