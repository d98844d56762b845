#pragma once

#include <string>

#include "sources/automation/automation.h"
#include "sources/data_files/data_file.h"

namespace ravlen::data_files {

// Outlook's Application object over one PST or OST file: one store, named as the file names
// it, whose root is the top of the folders Outlook shows. Throws DataFileError (an
// EOleException) naming the file when it cannot be opened.
AutomationObjectPtr OpenOutlookDataFile(const std::string& path,
                                        const PasswordSource& password = PasswordFromTerminal);

}  // namespace ravlen::data_files
