#pragma once

#include <ostream>

#include "cli/command_options.h"
#include "cli/interrupt.h"
#include "reader/outlook.h"

namespace ravlen::cli {

// containers: the server's folders of one kind, personal ones first, one line each.
int ListContainers(const ContainersOptions& line, std::ostream& out,
                   const InterruptRequest& interrupt);

// import: reads the folder and sends its item list into the target folder (or, with --dry-run,
// prints what would be sent). Needs the Outlook session open.
int Import(OutlookSession& session, const ImportCommandOptions& line, std::ostream& out,
           const InterruptRequest& interrupt);

// import --all: every contacts, calendar and tasks folder of the store, one after the other,
// over one login, each into its own target; a summary line per folder and one for the store,
// one log file. A folder that cannot be read or has no target is told and left out.
int ImportAll(OutlookSession& session, const ImportCommandOptions& line, std::ostream& out,
              const InterruptRequest& interrupt);

}  // namespace ravlen::cli
