#pragma once

#include <memory>

#include "sources/automation/automation.h"
#include "sources/mailbox/mailbox_file.h"

namespace ravlen::mailbox {

// The Application object of a loaded mailbox.
AutomationObjectPtr MakeApplication(std::shared_ptr<const Mailbox> mailbox);

}  // namespace ravlen::mailbox
