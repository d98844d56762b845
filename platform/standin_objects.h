#pragma once

#include <memory>

#include "platform/automation.h"
#include "platform/standin_mailbox.h"

namespace ravlen::standin {

// The Application object of a loaded mailbox.
AutomationObjectPtr MakeApplication(std::shared_ptr<const Mailbox> mailbox);

std::uint64_t CallCount();
void ResetCallCount();

}  // namespace ravlen::standin
