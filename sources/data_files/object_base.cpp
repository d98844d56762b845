/*
 * Supplies the dispatch shared by the file objects. Invoke and GetIdOfName both resolve a name
 * through the subclass's Find, and Invoke and GetProperty pass the resulting id to Call;
 * GetProperty passes no arguments. FileCollection adds Count and Item over a size and an element
 * callback, takes 1-based indexes, and can also take a lookup by name.
 */
#include "sources/data_files/object_base.h"

#include "sources/automation/names.h"

namespace ravlen::data_files {

Variant FileObject::Invoke(std::string_view name, const std::vector<Variant>& args) {
  const std::optional<int> member = Find(name);
  if (!member) {
    throw EOleException("Unknown name.");
  }
  return Call(*member, args);
}

std::optional<DispatchId> FileObject::GetIdOfName(std::string_view name) {
  return Find(name);
}

// With no arguments passed, any member that requires one throws from its ExpectArguments.
Variant FileObject::GetProperty(DispatchId id) {
  return Call(id, {});
}

std::optional<int> FileObject::FindIn(std::string_view name,
                                      std::initializer_list<Member> members) {
  // The first entry whose name matches wins, so aliases such as FileName and DisplayName can share
  // one id.
  for (const Member& m : members) {
    if (NamesEqual(name, m.name)) {
      return m.id;
    }
  }
  return std::nullopt;
}

void FileObject::ExpectArguments(const std::vector<Variant>& args, std::size_t least,
                                 std::size_t most) {
  if (args.size() < least || args.size() > most) {
    throw EOleException("Invalid number of parameters.");
  }
}

Variant FileCollection::Element(const Variant& index) const {
  // A text index goes to the name lookup only when one was supplied; otherwise it is converted as
  // a number like any other index.
  if (index.GetType() == Variant::Type::Text && byName_) {
    if (auto found = byName_(index.ToText())) {
      return *found;
    }
    throw EOleException("No folder named \"" + index.ToText() + "\".");
  }
  std::int32_t i = 0;
  try {
    i = index.ToInt32();
  } catch (const EConvertError&) {
    throw EOleException("Type mismatch: the value is no index.");
  }
  // For a collection of 3, index 4 throws with "the collection holds 3 elements", while index 1
  // calls at_(0).
  if (i < 1 || i > size_) {
    throw EOleException("Index " + std::to_string(i) + " is out of range: the collection holds " +
                        std::to_string(size_) + (size_ == 1 ? " element." : " elements."));
  }
  return at_(i - 1);
}

std::optional<int> FileCollection::Find(std::string_view name) {
  return FindIn(name, {{"Count", 1}, {"Item", 2}});
}

Variant FileCollection::Call(int member, const std::vector<Variant>& args) {
  if (member == 1) {
    ExpectArguments(args, 0, 0);
    return Variant(size_);
  }
  ExpectArguments(args, 1, 1);
  return Element(args[0]);
}

Variant IndexedMember(const Variant& collection, const std::vector<Variant>& args) {
  if (args.empty()) {
    return collection;
  }
  if (args.size() != 1) {
    throw EOleException("Invalid number of parameters.");
  }
  // With one argument, the value must hold a FileCollection; anything else is reported as a
  // parameter-count error.
  const auto object = std::dynamic_pointer_cast<FileCollection>(collection.ToObject());
  if (!object) {
    throw EOleException("Invalid number of parameters.");
  }
  return object->Element(args[0]);
}

}  // namespace ravlen::data_files
