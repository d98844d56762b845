#include "sources/automation/automation.h"

#include <string>

#include "base/ascii_text.h"
#include "base/errors.h"
#include "sources/mailbox/mailbox_application.h"

#ifdef _WIN32
#include "sources/automation/com_dispatch.h"
#endif

namespace ravlen {

AutomationObjectPtr CreateOleObject(std::string_view progId) {
  const bool outlook = EqualsIgnoringCase(progId, "Outlook.Application");
  if (outlook && MailboxChosen()) {
    return CreateMailboxApplication(MailboxPath());
  }
#ifdef _WIN32
  return CreateComObject(progId);
#else
  (void)outlook;
  throw EOleException("Invalid class string");
#endif
}

#ifndef _WIN32
void OleInitializeThread() {}
void OleUninitializeThread() {}
#endif

}  // namespace ravlen
