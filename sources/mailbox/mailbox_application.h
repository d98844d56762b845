#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sources/automation/automation.h"

// The Outlook stand-in: Outlook's object model served from a mailbox file (a JSON document of
// stores, folders and items). CreateOleObject("Outlook.Application") gives it everywhere but on
// Windows, and on Windows too once a mailbox is chosen (SetMailboxPath or RAVLEN_MAILBOX).
namespace ravlen {

// Sets the mailbox file for this run, ahead of RAVLEN_MAILBOX; std::nullopt undoes it.
void SetMailboxPath(std::optional<std::string> path);

// The mailbox file that the next Application object will serve: the one set for this run, else
// RAVLEN_MAILBOX, else the demo mailbox that ships with the program.
std::string MailboxPath();

// The demo mailbox of a program in programDirectory: ../share/ravlen/demo/mailbox.json from there
// when the program is installed, else the one in the source tree it was built from.
std::string DemoMailboxPath(const std::string& programDirectory);

// True when "Outlook.Application" is to be served by the stand-in rather than by COM.
bool MailboxChosen();

// A new Application object over the mailbox file, loaded now. A file that is missing,
// unreadable or malformed raises EOleException naming the file and the problem.
AutomationObjectPtr CreateMailboxApplication(const std::string& mailboxPath);

// Automation calls made on stand-in objects since the last reset: name resolutions, property
// gets and method calls, each counting one.
std::uint64_t MailboxCallCount();
void ResetMailboxCallCount();

}  // namespace ravlen
