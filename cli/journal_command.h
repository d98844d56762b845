#pragma once

#include <ostream>

#include "cli/command_options.h"

namespace ravlen::cli {

// journal: one line per target of the user's import journal, or with --forget the target's
// lines dropped. Needs neither Outlook nor the server.
int Journal(const JournalOptions& options, std::ostream& out);

}  // namespace ravlen::cli
