#pragma once

// The server folders (containers) of one kind, as the folder panel lists them.

#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/data_kind.h"
#include "zelmo/zelmo_server.h"

namespace ravlen {

// One listed container: line i of a list box belongs to pair i of its list.
struct ContainerPair {
  std::string id;        // the container's "id"
  std::string rights;    // "add" when the user may add records to it, else empty
  std::string name;      // decoded from its JSON escapes, as the list box shows it
  bool deleted = false;  // listed only when deleted folders are shown
};
// The type of PersonalContainers and SharedContainers.
using ContainerList = std::vector<ContainerPair>;

inline constexpr const char* kPersonalContainers = "personal";
inline constexpr const char* kSharedContainers = "shared";

// A container list that cannot be had: a query that failed (the kind of its failure, and why),
// or an answer that cannot be listed (kind Data): not a JSON array, an element that is no
// object, a member missing or of the wrong type; the message then names the element and member.
class EContainerListError : public Exception {
 public:
  explicit EContainerListError(const std::string& message, ErrorKind kind = ErrorKind::Data)
      : Exception(message, kind) {}
  std::string ClassName() const override { return "EContainerListError"; }
};

// The "result" text of the container query for a tab: personal ones (owner: the account) with
// containerType kPersonalContainers, shared ones (owner "false") with kSharedContainers. Empty on
// failure, with the reason in server.LastCallError().
std::string QueryContainers(ZelmoServer& server, DataKind tab, const std::string& containerType);

// "personal Addressbook folder": how the messages name the folders of a type and tab.
std::string FolderWords(DataKind tab, const std::string& containerType);

// The containers of one type as the folder panel lists them: the query and the reading of its
// answer. A query that fails throws EContainerListError "cannot list the personal Addressbook
// folders: " + the server's reason, with the kind of the failure; an answer that cannot be
// listed throws as BuildContainerList does.
ContainerList ListContainers(ZelmoServer& server, DataKind tab, const std::string& containerType,
                             bool showDeleted);

// Appends one pair per listed container to `containers` and returns the list box text: one line
// per listed container, the name followed by a line feed. "is_deleted" may be a number, a
// numeric text or a truth value; a container whose value is not 0 is listed only with
// showDeleted. Throws EContainerListError for an answer that cannot be listed; `containers` is
// then left as it was.
std::string BuildContainerList(const std::string& resultJson, ContainerList& containers,
                               bool showDeleted);

}  // namespace ravlen
