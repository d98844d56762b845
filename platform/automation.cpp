/*
 * Creates automation objects by ProgID. One ProgID, matched without regard to case, goes to
 * CreateOutlookStandin when StandinChosen() holds. Every other case goes to COM on Windows and
 * throws elsewhere.
 */
#include "platform/automation.h"

#include <string>

#include "platform/ascii_text.h"
#include "platform/errors.h"
#include "platform/outlook_standin.h"

#ifdef _WIN32
#include "platform/com_dispatch.h"
#endif

namespace ravlen {

AutomationObjectPtr CreateOleObject(std::string_view progId) {
  const bool outlook = EqualsIgnoringCase(progId, "Outlook.Application");
  if (outlook && StandinChosen()) {
    return CreateOutlookStandin(MailboxPath());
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
