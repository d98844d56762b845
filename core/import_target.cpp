/*
 * Turns a folder name into the id of a container that can take an import, and checks a container
 * picked from a list. ResolveTarget fetches the containers of one tab and type without deleted
 * ones, takes the first with an equal name and passes its index to CheckTarget. CheckTarget
 * returns quietly when the container accepts records and otherwise throws ETargetError. Each error
 * message ends with the folder names that Names collects, so the user sees what exists or accepts
 * records.
 */
#include "core/import_target.h"

namespace ravlen {
namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The quoted names of the folders that `take` accepts, separated by commas.
template <class Take>
std::string Names(const ContainerList& containers, Take take) {
  std::string names;
  for (const ContainerPair& c : containers) {
    if (take(c))
      names += (names.empty() ? "" : ", ") + Quoted(c.name);
  }
  return names;
}

}  // namespace

void CheckTarget(const ContainerList& containers, std::size_t index, DataKind tab,
                 ContainerType type) {
  const ContainerPair& target = containers.at(index);
  const std::string what = FolderWords(tab, type);
  if (target.AcceptsRecords())
    return;
  // A deleted folder gets its own message and never reaches the list of folders that accept
  // records.
  if (target.deleted)
    throw ETargetError("the " + what + " " + Quoted(target.name) + " is deleted");
  const std::string addable =
      Names(containers, [](const ContainerPair& c) { return c.AcceptsRecords(); });
  throw ETargetError("the " + what + " " + Quoted(target.name) + " does not let you add records (" +
                     (addable.empty() ? "no " + what + " does" : "these do: " + addable) + ")");
}

std::string ResolveTarget(ZelmoServer& server, DataKind tab, ContainerType type,
                          const std::string& name) {
  // The false asks for deleted folders to be left out, so a deleted folder's name counts as not
  // found here.
  const ContainerList containers = ListContainers(server, tab, type, false);
  for (std::size_t i = 0; i < containers.size(); ++i) {
    if (containers[i].name == name) {
      CheckTarget(containers, i, tab, type);
      return containers[i].id;
    }
  }
  // An empty list gives "there are none" instead of an empty name list.
  const std::string all = Names(containers, [](const ContainerPair&) { return true; });
  throw ETargetError("there is no " + FolderWords(tab, type) + " named " + Quoted(name) + " (" +
                     (all.empty() ? "there are none" : "there are: " + all) + ")");
}

}  // namespace ravlen
