#pragma once

#include <memory>

#include "sources/automation/automation.h"
#include "sources/mailbox/mailbox_file.h"

namespace ravlen::standin {

// The Application object of a loaded mailbox.
AutomationObjectPtr MakeApplication(std::shared_ptr<const Mailbox> mailbox);

// The calls counted for the mailbox that object belongs to; 0 for an object of no mailbox.
std::uint64_t CallCount(const AutomationObjectPtr& object);
void ResetCallCount(const AutomationObjectPtr& object);

}  // namespace ravlen::standin
