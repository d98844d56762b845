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

bool Addable(const ContainerPair& c) {
  return c.rights == "add" && !c.deleted;
}

}  // namespace

void CheckTarget(const ContainerList& containers, std::size_t index, DataKind tab,
                 const std::string& containerType) {
  const ContainerPair& target = containers.at(index);
  const std::string what = FolderWords(tab, containerType);
  if (target.deleted)
    throw ETargetError("the " + what + " " + Quoted(target.name) + " is deleted");
  if (target.rights != "add") {
    const std::string addable = Names(containers, Addable);
    throw ETargetError("the " + what + " " + Quoted(target.name) +
                       " does not let you add records (" +
                       (addable.empty() ? "no " + what + " does" : "these do: " + addable) + ")");
  }
}

std::string ResolveTarget(ZelmoServer& server, DataKind tab, const std::string& containerType,
                          const std::string& name) {
  const ContainerList containers = ListContainers(server, tab, containerType, false);
  for (std::size_t i = 0; i < containers.size(); ++i) {
    if (containers[i].name == name) {
      CheckTarget(containers, i, tab, containerType);
      return containers[i].id;
    }
  }
  const std::string all = Names(containers, [](const ContainerPair&) { return true; });
  throw ETargetError("there is no " + FolderWords(tab, containerType) + " named " + Quoted(name) +
                     " (" + (all.empty() ? "there are none" : "there are: " + all) + ")");
}

}  // namespace ravlen
