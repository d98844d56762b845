#pragma once

// The server folders (containers) of one kind, as the folder panel lists them.

#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/zelmo_tabs.h"
#include "zelmo/zelmo20_rpc.h"

namespace ravlen {

// One listed container: line i of a list box belongs to pair i of its list.
struct ContainerPair {
  std::string id;      // the container's "id"
  std::string rights;  // "add" when the user may add records to it, else empty
  std::string name;    // decoded from its JSON escapes, as the list box shows it
};
// The type of PersonalContainers and SharedContainers.
using ContainerList = std::vector<ContainerPair>;

inline constexpr const char* kPersonalContainers = "personal";
inline constexpr const char* kSharedContainers = "shared";

// A container query answer that cannot be listed: not a JSON array, an element that is no
// object, a member missing or of the wrong type. The message names the element and member.
class EContainerListError : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EContainerListError"; }
};

// The "result" text of the container query for a tab: personal ones (owner: the account) with
// containerType kPersonalContainers, shared ones (owner "false") with kSharedContainers. Empty on
// failure, with the reason in rpc.lastError().
std::string QueryContainers(TZ20Rpc& rpc, ZelmoTab tab, const std::string& containerType);

// Appends one pair per listed container to `containers` and returns the list box text: one line
// per listed container, the name followed by a line feed. "is_deleted" may be a number, a
// numeric text or a truth value; a container whose value is not 0 is listed only with
// showDeleted. Throws EContainerListError for an answer that cannot be listed; `containers` is
// then left as it was.
std::string BuildContainerList(const std::string& resultJson, ContainerList& containers,
                               bool showDeleted);

}  // namespace ravlen
