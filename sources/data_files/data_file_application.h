#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "sources/automation/automation.h"
#include "sources/data_files/password_source.h"

// Outlook's object model served from an Outlook data file (PST or OST), as an Application object
// of its own. Compiled in every build; a build without data files reads none.
namespace ravlen {

// Asks on the controlling terminal without echo; gives nothing where there is no terminal (and
// in a build without data files).
std::optional<std::string> PasswordFromTerminal(const std::string& path);

// True when the file starts with the signature of a PST or OST file and this build reads them.
bool IsOutlookDataFile(const std::string& path);

// A new Application object over an Outlook data file (PST or OST). A file that cannot be read
// (and any in a build without data files) is a File failure naming the file, one that is no
// data file or is damaged a Data failure; a protected file for which `password` gives none or a
// wrong one is a Refused failure that says which.
Result<AutomationObjectPtr> CreateDataFileApplication(const std::string& path,
                                                      const PasswordSource& password);

}  // namespace ravlen
