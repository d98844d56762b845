#pragma once

#include <ostream>

#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "reader/outlook.h"

namespace ravlen::cli {

// containers: the server's folders of one kind, personal ones first, one line each.
int ListContainers(const CommandLine& line, std::ostream& out, const InterruptRequest& interrupt);

// import: reads the folder and sends its item list into the target folder (or, with --dry-run,
// prints what would be sent). Needs the Outlook session open.
int Import(OutlookSession& session, const CommandLine& line, std::ostream& out,
           const InterruptRequest& interrupt);

}  // namespace ravlen::cli
