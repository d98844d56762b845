#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/errors.h"
#include "sources/automation/automation.h"

// The Outlook stand-in: Outlook's object model served from a mailbox file (a JSON document of
// stores, folders and items) or from an Outlook data file, as an Application object of its own.
namespace ravlen {

// Where the password of a protected Outlook data file comes from: asked with the file's path,
// it gives the password, or std::nullopt when there is none to be had.
using PasswordSource = std::function<std::optional<std::string>(const std::string& path)>;

// A protected data file opened without its password or with a wrong one; the message says which.
class EPasswordRefused : public EOleException {
 public:
  using EOleException::EOleException;
};

// Asks on the controlling terminal without echo; gives nothing where there is no terminal (and
// in a build without data files).
std::optional<std::string> PasswordFromTerminal(const std::string& path);

// The demo mailbox of a program in programDirectory: ../share/ravlen/demo/mailbox.json from there
// when the program is installed, else the one in the source tree it was built from.
std::string DemoMailboxPath(const std::string& programDirectory);

// True when the file starts with the signature of a PST or OST file and this build reads them.
bool IsOutlookDataFile(const std::string& path);

// A new Application object over a JSON mailbox file, loaded now. A file that is missing,
// unreadable or malformed raises EOleException naming the file and the problem.
AutomationObjectPtr CreateMailboxApplication(const std::string& mailboxPath);

// A new Application object over an Outlook data file (PST or OST). Raises EOleException naming
// the file when it cannot be opened, and in a build without data files; EPasswordRefused when
// the file is protected and `password` gives none or a wrong one.
AutomationObjectPtr CreateDataFileApplication(const std::string& path,
                                              const PasswordSource& password);

// Automation calls made on the objects of the mailbox that `object` belongs to since that
// mailbox's Application object was made or the count was reset: name resolutions, property gets
// and method calls, each counting one. Objects of a data file or of COM count nothing.
std::uint64_t MailboxCallCount(const AutomationObjectPtr& object);
void ResetMailboxCallCount(const AutomationObjectPtr& object);

}  // namespace ravlen
