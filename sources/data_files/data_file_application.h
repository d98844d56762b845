#pragma once

#include <optional>
#include <string>

#include "base/errors.h"
#include "sources/automation/automation.h"
#include "sources/data_files/password_source.h"

// Outlook's object model served from an Outlook data file (PST or OST), as an Application object
// of its own. Compiled in every build; a build without data files reads none.
namespace ravlen {

// A protected data file opened without its password or with a wrong one; the message says which.
class EPasswordRefused : public EOleException {
 public:
  using EOleException::EOleException;
};

// Asks on the controlling terminal without echo; gives nothing where there is no terminal (and
// in a build without data files).
std::optional<std::string> PasswordFromTerminal(const std::string& path);

// True when the file starts with the signature of a PST or OST file and this build reads them.
bool IsOutlookDataFile(const std::string& path);

// A new Application object over an Outlook data file (PST or OST). Raises EOleException naming
// the file when it cannot be opened, and in a build without data files; EPasswordRefused when
// the file is protected and `password` gives none or a wrong one.
AutomationObjectPtr CreateDataFileApplication(const std::string& path,
                                              const PasswordSource& password);

}  // namespace ravlen
