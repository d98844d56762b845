#include "platform/automation.h"

#include <string>

#include "platform/errors.h"
#include "platform/outlook_standin.h"

#ifdef _WIN32
#include "platform/com_dispatch.h"
#endif

namespace ravlen {

namespace {

// ProgIDs are matched without regard to letter case, as COM matches them.
bool SameProgId(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

AutomationObjectPtr CreateOleObject(std::string_view progId) {
  const bool outlook = SameProgId(progId, "Outlook.Application");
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
