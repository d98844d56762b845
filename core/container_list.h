#pragma once

// The server folders (containers) of one kind, as the folder panel lists them.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "core/data_kind.h"
#include "zelmo/zelmo_server.h"

namespace ravlen {

// Whose containers: the user's own (their owner is the account) or those shared with the user.
enum class ContainerType { Personal, Shared };
// "personal" or "shared": the type as the server's calls and ravlen-cli's lists name it.
std::string_view ContainerTypeName(ContainerType type);

// What the user may do with a container's records, as far as an import cares.
enum class ContainerRights { None, Add };
// "add" or "": the rights as the window's folder info and ravlen-cli's lists show them.
std::string_view RightsText(ContainerRights rights);

// One listed container: line i of a list box belongs to pair i of its list.
struct ContainerPair {
  std::string id;  // the container's "id"
  ContainerRights rights = ContainerRights::None;
  std::string name;      // decoded from its JSON escapes, as the list box shows it
  bool deleted = false;  // listed only when deleted folders are shown

  // The one rule of where an import may go: a container that is not deleted and lets the user
  // add records.
  bool AcceptsRecords() const { return rights == ContainerRights::Add && !deleted; }
};
// The type of PersonalContainers and SharedContainers.
using ContainerList = std::vector<ContainerPair>;

// A container list that cannot be had: a query that failed (the kind of its failure, and why),
// or an answer that cannot be listed (kind Data): not a JSON array, an element that is no
// object, a member missing or of the wrong type; the message then names the element and member.
class EContainerListError : public Exception {
 public:
  explicit EContainerListError(const std::string& message, ErrorKind kind = ErrorKind::Data)
      : Exception(message, kind) {}
  std::string ClassName() const override { return "EContainerListError"; }
};

// The "result" text of the container query for a tab: personal ones (owner: the account) or
// shared ones (owner "false").
Result<std::string> QueryContainers(ZelmoServer& server, DataKind tab, ContainerType type);

// "personal Addressbook folder": how the messages name the folders of a type and tab.
std::string FolderWords(DataKind tab, ContainerType type);

// The containers of one type as the folder panel lists them: the query and the reading of its
// answer. A query that fails throws EContainerListError "cannot list the personal Addressbook
// folders: " + the server's reason, with the kind of the failure; an answer that cannot be
// listed throws as BuildContainerList does.
ContainerList ListContainers(ZelmoServer& server, DataKind tab, ContainerType type,
                             bool showDeleted);

// Appends one pair per listed container to `containers` and returns the list box text: one line
// per listed container, the name followed by a line feed. "is_deleted" may be a number, a
// numeric text or a truth value; a container whose value is not 0 is listed only with
// showDeleted. Throws EContainerListError for an answer that cannot be listed; `containers` is
// then left as it was.
std::string BuildContainerList(const std::string& resultJson, ContainerList& containers,
                               bool showDeleted);

}  // namespace ravlen
