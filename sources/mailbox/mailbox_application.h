#pragma once

#include <string>

#include "base/result.h"
#include "sources/automation/automation.h"

// Outlook's object model served from a mailbox file (a JSON document of stores, folders and
// items), as an Application object of its own.
namespace ravlen {

// The demo mailbox of a program in programDirectory: ../share/ravlen/demo/mailbox.json from there
// when the program is installed, else demo/mailbox.json beside it (the Windows zip and
// installer, which keep everything in one folder), else the one in the source tree it was built
// from.
std::string DemoMailboxPath(const std::string& programDirectory);

// A new Application object over a JSON mailbox file, loaded now. A file that is missing or
// unreadable fails as a File failure, one that is malformed as a Data failure, each naming the
// file and the problem.
Result<AutomationObjectPtr> CreateMailboxApplication(const std::string& mailboxPath);

}  // namespace ravlen
