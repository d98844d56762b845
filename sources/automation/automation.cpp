/*
 * Chooses the automation backend at build time: on Windows objects come from COM, elsewhere
 * creation always fails and thread setup does nothing.
 */
#include "sources/automation/automation.h"

#include <string>

#include "base/errors.h"

#ifdef _WIN32
#include "sources/automation/com_dispatch.h"
#endif

namespace ravlen {

AutomationObjectPtr CreateOleObject(std::string_view progId) {
#ifdef _WIN32
  return CreateComObject(progId);
#else
  (void)progId;
  throw EOleException("Invalid class string");
#endif
}

#ifndef _WIN32
void OleInitializeThread() {}
void OleUninitializeThread() {}
#endif

}  // namespace ravlen
