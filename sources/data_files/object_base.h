#pragma once

// The common ground of the objects served from an Outlook data file: members by name (letter
// case ignored), ids that stay valid for the object's life, and collections counting from 1.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "sources/automation/automation.h"

namespace ravlen::data_files {

class FileObject : public AutomationObject {
 public:
  Variant Invoke(std::string_view name, const std::vector<Variant>& args) final;
  std::optional<DispatchId> GetIdOfName(std::string_view name) final;
  Variant GetProperty(DispatchId id) final;

 protected:
  // A member's number, or std::nullopt when the object has no such member.
  virtual std::optional<int> Find(std::string_view name) = 0;
  virtual Variant Call(int member, const std::vector<Variant>& args) = 0;

  struct Member {
    std::string_view name;
    int id;
  };
  static std::optional<int> FindIn(std::string_view name, std::initializer_list<Member> members);
  static void ExpectArguments(const std::vector<Variant>& args, std::size_t least,
                              std::size_t most);
};

// A collection: Count, Item(i) from 1, and, for folders, Item(name).
class FileCollection : public FileObject {
 public:
  using At = std::function<Variant(std::int32_t zeroBased)>;
  using ByName = std::function<std::optional<Variant>(const std::string& name)>;
  FileCollection(std::int32_t size, At at, ByName byName = nullptr)
      : size_(size), at_(std::move(at)), byName_(std::move(byName)) {}

  Variant Element(const Variant& index) const;

 protected:
  std::optional<int> Find(std::string_view name) override;
  Variant Call(int member, const std::vector<Variant>& args) override;

 private:
  std::int32_t size_;
  At at_;
  ByName byName_;
};

// Calling a collection member with one argument indexes it: Items(3), Folders("Kontakte").
Variant IndexedMember(const Variant& collection, const std::vector<Variant>& args);

}  // namespace ravlen::data_files
