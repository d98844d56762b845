#pragma once

// Windows only: the Outlook stand-in served through real IDispatch and registered with COM as
// "Outlook.Application", so that the reader reaches it through CreateOleObject and the COM
// backend exactly as it reaches Outlook. Each name gets one DISPID for the whole process, and
// objects of one stand-in class share one ITypeInfo, as the objects of one Outlook type do.
#ifdef _WIN32

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sources/automation/automation.h"
#include "tests/support/counted_automation.h"

namespace ravlen::test {

// What the served objects do wrong, for the tests of the COM backend's error handling.
struct DispatchFaults {
  // From this many IDispatch calls on (name lookups, type queries, invocations) every call
  // fails with RPC_E_DISCONNECTED, as when Outlook ends during a read.
  std::optional<std::uint64_t> disconnectAfter;
  // Errors are reported with a server-defined code only (EXCEPINFO's wCode), without text.
  bool codeOnlyErrors = false;
};

// While it lives, "Outlook.Application" is the stand-in over mailboxPath (in this process, in
// the Wine prefix's registry). COM must be started on the thread. Other processes reach it too
// when localServer names the program that serves it, as Outlook's registration names Outlook.
class DispatchOutlook {
 public:
  explicit DispatchOutlook(const std::string& mailboxPath, const std::wstring& localServer = {});
  ~DispatchOutlook();
  DispatchOutlook(const DispatchOutlook&) = delete;
  DispatchOutlook& operator=(const DispatchOutlook&) = delete;

  void SetFaults(const DispatchFaults& faults);
  // IDispatch calls made since the registration.
  std::uint64_t Calls() const;
  // The calls that reached the stand-in behind the Application object served last.
  std::shared_ptr<CallCounter> ServedCalls() const;

 private:
  unsigned long cookie_ = 0;
};

}  // namespace ravlen::test

#endif  // _WIN32
