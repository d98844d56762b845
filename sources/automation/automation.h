#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "variant.h"

namespace ravlen {

using DispatchId = std::int32_t;

// An object reached by late binding: every member is called by its name, as through IDispatch.
// Failing calls throw EOleException with the server's message.
class AutomationObject {
 public:
  virtual ~AutomationObject() = default;

  // A member called by name. Without arguments it is a method call or property get; with
  // arguments a method call, which is also how a collection is indexed (Items(3),
  // Folders("Kontakte")).
  virtual Variant Invoke(std::string_view name, const std::vector<Variant>& args = {}) = 0;

  // The two-step read: name resolution, then property get. A name that does not resolve gives
  // no id, and the caller leaves the value empty.
  virtual std::optional<DispatchId> GetIdOfName(std::string_view name) = 0;
  virtual Variant GetProperty(DispatchId id) = 0;
};

// Start and end of the thread's use of COM (OleInitialize, OleUninitialize); nothing elsewhere.
void OleInitializeThread();
void OleUninitializeThread();

// Creates the automation object of a ProgID through COM; elsewhere than on Windows every ProgID
// is unknown ("Invalid class string"). Mailbox and data files are opened by their own calls
// (sources/mailbox/mailbox_application.h, sources/data_files/data_file_application.h).
AutomationObjectPtr CreateOleObject(std::string_view progId);

}  // namespace ravlen
