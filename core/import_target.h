#pragma once

// The folder an import goes into, resolved and checked alike for every front end: it must be
// listed, not deleted, and let the user add records, or the whole import would be refused entry
// by entry.

#include <cstddef>
#include <string>

#include "base/errors.h"
#include "core/container_list.h"
#include "core/data_kind.h"
#include "zelmo/zelmo_server.h"

namespace ravlen {

// A target that cannot take the import; the message says why and names the folders there are.
class ETargetError : public Exception {
 public:
  explicit ETargetError(const std::string& message) : Exception(message, ErrorKind::Usage) {}
  std::string ClassName() const override { return "ETargetError"; }
};

// The id of the first folder named `name` among the folders of one type and tab that are not
// deleted. Throws ETargetError when there is none (naming those there are) and when it does not
// let the user add records (naming those that do); EContainerListError when the list cannot be
// had.
std::string ResolveTarget(ZelmoServer& server, DataKind tab, ContainerType type,
                          const std::string& name);

// Checks containers[index], a folder picked from the list of that type and tab: throws
// ETargetError when it is deleted or does not let the user add records.
void CheckTarget(const ContainerList& containers, std::size_t index, DataKind tab,
                 ContainerType type);

}  // namespace ravlen
