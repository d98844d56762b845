// The objects of the stand-in. Each is a light view into the shared, immutable mailbox: a
// pointer to its JSON node and what it needs to know about its place (the store of a folder).
#include "sources/mailbox/mailbox_objects.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/own_files.h"
#include "sources/automation/names.h"
#include "sources/mailbox/mailbox_values.h"

namespace ravlen::mailbox {

namespace {

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// A value of the file as a message shows it. dump() writes nested values recursively, so a value
// nested deeper than any real one is named instead of written, and a long one is cut.
std::string ValueText(const Json& value) {
  // The depth check walks the whole value without recursion before dump() is ever called; scalars
  // are skipped because they add no depth, so [[1]] reaches depth 2 only through its inner array.
  constexpr std::size_t kMaxDepth = 32;
  constexpr std::size_t kMaxLength = 200;
  std::vector<std::pair<const Json*, std::size_t>> pending = {{&value, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) {
      continue;
    }
    if (depth > kMaxDepth) {
      return "(a value nested more than " + std::to_string(kMaxDepth) + " levels deep)";
    }
    for (const Json& child : *node) {
      pending.emplace_back(&child, depth + 1);
    }
  }
  std::string text = value.dump();
  if (text.size() > kMaxLength) {
    std::size_t cut = kMaxLength;
    // text[cut] is the first byte dropped; while it is a continuation byte (10xxxxxx) the cut
    // moves back, so the lead byte goes too: with a two-byte "é" at bytes 199 and 200, the cut
    // lands at 199 and 199 bytes are kept.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
      --cut;  // never in the middle of a UTF-8 character
    }
    text.resize(cut);
    text += "...";
  }
  return text;
}

void ExpectArguments(const std::vector<Variant>& args, std::size_t least, std::size_t most) {
  // Both bounds are inclusive: ExpectArguments(args, 1, 2) accepts one or two arguments.
  if (args.size() < least || args.size() > most) {
    throw EOleException("Invalid number of parameters.");
  }
}

// Every object answers calls by name through Find (name to member) and Call (member and
// arguments to value); the two-step read keeps the members it resolved so that their ids
// stay valid for the object's life.
class MailboxObject : public AutomationObject {
 public:
  explicit MailboxObject(std::shared_ptr<const Mailbox> mailbox) : mailbox_(std::move(mailbox)) {}

  // Resolves the name on every call and records nothing in resolved_, unlike GetIdOfName.
  Variant Invoke(std::string_view name, const std::vector<Variant>& args) final {
    const std::optional<Member> member = Find(name);
    if (!member) {
      throw EOleException("Unknown name.");
    }
    return Call(*member, args);
  }

  // An id is an index into resolved_. Members compare by builtin number and node pointers, so
  // asking for the same member twice yields the same id, found by a linear search.
  std::optional<DispatchId> GetIdOfName(std::string_view name) final {
    const std::optional<Member> member = Find(name);
    if (!member) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < resolved_.size(); ++i) {
      if (resolved_[i] == *member) {
        return static_cast<DispatchId>(i);
      }
    }
    resolved_.push_back(*member);
    return static_cast<DispatchId>(resolved_.size() - 1);
  }

  Variant GetProperty(DispatchId id) final {
    // Only ids that GetIdOfName handed out are valid; reading by id is always a call without
    // arguments.
    if (id < 0 || static_cast<std::size_t>(id) >= resolved_.size()) {
      throw EOleException("Member not found.");
    }
    return Call(resolved_[static_cast<std::size_t>(id)], {});
  }

 protected:
  // A member is either one of the object's own (builtin, a number of the class) or a member of
  // its JSON object (name and value).
  struct Member {
    // Builtin numbers start at 1 in every class, so 0 marks a member of the JSON object.
    int builtin = 0;
    // Points at the key inside the document, which outlives the object through mailbox_.
    const std::string* name = nullptr;
    const Json* value = nullptr;
    bool operator==(const Member&) const = default;
  };

  virtual std::optional<Member> Find(std::string_view name) = 0;
  virtual Variant Call(const Member& member, const std::vector<Variant>& args) = 0;

  struct Builtin {
    std::string_view name;
    int id;
  };
  static std::optional<Member> FindBuiltin(std::string_view name,
                                           std::initializer_list<Builtin> builtins) {
    // The first entry whose name matches wins.
    for (const Builtin& builtin : builtins) {
      if (NamesEqual(name, builtin.name)) {
        return Member{builtin.id, nullptr, nullptr};
      }
    }
    return std::nullopt;
  }

  // Shared ownership keeps the document, and so every Json pointer this object or its Member
  // entries hold, alive.
  const std::shared_ptr<const Mailbox> mailbox_;

 private:
  // Only grows; an id, once given, keeps naming the same member.
  std::vector<Member> resolved_;
};

// Collections count from 1; called with a text, a folder collection looks the folder up by
// name instead.
class Collection : public MailboxObject {
 public:
  using MailboxObject::MailboxObject;

  // A subclass's count, which Element uses as the upper bound for a 1-based index.
  virtual std::int32_t Size() const = 0;
  // Receives an index that Element has already checked against Size.
  virtual Variant At(std::int32_t zeroBased) const = 0;
  virtual std::optional<Variant> ByName(std::string_view /*name*/) const { return std::nullopt; }
  // The folder whose collection this is, for messages.
  virtual std::string Owner() const { return ""; }

  Variant Element(const Variant& index) const {
    // Only folder collections look up text by name; any other collection passes text on to ToInt32
    // below.
    if (index.GetType() == Variant::Type::Text && IsFolderCollection()) {
      if (std::optional<Variant> found = ByName(index.ToText())) {
        return *found;
      }
      throw EOleException("No folder named " + Quoted(index.ToText()) +
                          (Owner().empty() ? "" : " in " + Quoted(Owner())) + ".");
    }
    std::int32_t i = 0;
    try {
      i = index.ToInt32();
    } catch (const EConvertError&) {
      throw EOleException("Type mismatch: " +
                          (index.GetType() == Variant::Type::Object ? std::string("an object")
                                                                    : Quoted(index.ToText())) +
                          " is no index.");
    }
    const std::int32_t size = Size();
    // For a collection of 2, index 3 fails with "Index 3 is out of range: the collection holds 2
    // elements."
    if (i < 1 || i > size) {
      throw EOleException("Index " + std::to_string(i) + " is out of range: the collection holds " +
                          std::to_string(size) + (size == 1 ? " element." : " elements."));
    }
    return At(i - 1);
  }

 protected:
  virtual bool IsFolderCollection() const { return false; }

  // Starting at 1 keeps 0 free for JSON members.
  enum { kCount = 1, kItem };

  std::optional<Member> Find(std::string_view name) override {
    return FindBuiltin(name, {{"Count", kCount}, {"Item", kItem}});
  }

  Variant Call(const Member& member, const std::vector<Variant>& args) override {
    if (member.builtin == kCount) {
      ExpectArguments(args, 0, 0);
      return Variant(Size());
    }
    // Any builtin other than Count is Item, so exactly one index is required.
    ExpectArguments(args, 1, 1);
    return Element(args[0]);
  }

  // A count beyond INT32_MAX reports INT32_MAX, so Count stays a positive 32-bit value.
  static std::int32_t Clamp(std::size_t size) {
    return size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(size);
  }
};

// Decides which builtin a JsonObject offers: SaveAsFile for attachments, GetRecurrencePattern
// otherwise.
enum class ObjectKind { Item, Attachment };

Variant ValueOf(const std::shared_ptr<const Mailbox>& mailbox, const Json& value,
                std::string_view member, ObjectKind kind);

// Calling a member with one argument indexes the collection it holds: Items(3), Folders("x").
Variant CollectionMember(const Variant& collection, const std::vector<Variant>& args) {
  // No arguments is a plain property read, which returns the collection itself.
  if (args.empty()) {
    return collection;
  }
  ExpectArguments(args, 1, 1);
  const auto object = collection.GetType() == Variant::Type::Object
                          ? std::dynamic_pointer_cast<Collection>(collection.ToObject())
                          : nullptr;
  // An argument given to a member that holds no collection is reported as a parameter-count error.
  if (!object) {
    throw EOleException("Invalid number of parameters.");
  }
  return object->Element(args[0]);
}

// A JSON array: an item's collection member, a folder's items, an item's attachments.
class JsonArray : public Collection {
 public:
  JsonArray(std::shared_ptr<const Mailbox> mailbox, const Json* array, ObjectKind kind)
      : Collection(std::move(mailbox)), array_(array), kind_(kind) {}

  // A folder without "items" gets a null array and so an empty collection.
  std::int32_t Size() const override { return array_ ? Clamp(array_->size()) : 0; }
  Variant At(std::int32_t i) const override {
    // Elements have no member name of their own, and each inherits the array's kind, so every
    // element of an Attachments array becomes an attachment object.
    return ValueOf(mailbox_, (*array_)[static_cast<std::size_t>(i)], "", kind_);
  }

 private:
  const Json* array_;
  ObjectKind kind_;
};

// An item, or any other JSON object of the mailbox, with its members by name.
class JsonObject : public MailboxObject {
 public:
  JsonObject(std::shared_ptr<const Mailbox> mailbox, const Json* object, ObjectKind kind)
      : MailboxObject(std::move(mailbox)), object_(object), kind_(kind) {}

 protected:
  enum { kGetRecurrencePattern = 1, kSaveAsFile };

  std::optional<Member> Find(std::string_view name) override {
    // Builtins are looked up first, so a JSON member of the same name is never reachable by name.
    if (auto builtin = kind_ == ObjectKind::Attachment
                           ? FindBuiltin(name, {{"SaveAsFile", kSaveAsFile}})
                           : FindBuiltin(name, {{"GetRecurrencePattern", kGetRecurrencePattern}})) {
      return builtin;
    }
    return FindMember(name);
  }

  Variant Call(const Member& member, const std::vector<Variant>& args) override {
    if (member.builtin == kGetRecurrencePattern) {
      ExpectArguments(args, 0, 0);
      const std::optional<Member> pattern = FindMember("RecurrencePattern");
      if (!pattern) {
        throw EOleException("The item has no recurrence pattern.");
      }
      // Reads the JSON member "RecurrencePattern" like any other member; only its absence is an
      // error here.
      return ValueOf(mailbox_, *pattern->value, *pattern->name, ObjectKind::Item);
    }
    if (member.builtin == kSaveAsFile) {
      ExpectArguments(args, 1, 1);
      SaveAsFile(args[0].ToText());
      return Variant();
    }
    // A JSON member called with an argument indexes the collection it holds, as in Recipients(1).
    const Variant value = ValueOf(mailbox_, *member.value, *member.name, ObjectKind::Item);
    return CollectionMember(value, args);
  }

 private:
  // The exact name first: the reader asks with Outlook's own spelling.
  std::optional<Member> FindMember(std::string_view name) const {
    // Matching keys of the same size before NamesEqual skips every key whose length differs; on
    // several matches the first in the object's iteration order wins.
    const auto exact = object_->find(name);
    if (exact != object_->end()) {
      return Member{0, &exact.key(), &exact.value()};
    }
    for (auto it = object_->begin(); it != object_->end(); ++it) {
      if (it.key().size() == name.size() && NamesEqual(it.key(), name)) {
        return Member{0, &it.key(), &it.value()};
      }
    }
    return std::nullopt;
  }

  std::string FileName() const {
    const auto name = FindMember("FileName");
    // An absent or non-text FileName gives an empty name, which the messages then quote as "".
    return name && name->value->is_string() ? name->value->get<std::string>() : std::string();
  }

  void SaveAsFile(const std::string& path) const {
    const auto data = object_->find("data");
    const auto file = object_->find("file");
    std::string bytes;
    // "data" takes precedence: when present, "file" is ignored even if "data" is not valid base64
    // or not a text.
    if (data != object_->end()) {
      std::optional<std::string> decoded;
      if (data->is_string()) {
        decoded = DecodeBase64(data->get_ref<const std::string&>());
      }
      if (!decoded) {
        throw EOleException("The attachment " + Quoted(FileName()) +
                            " cannot be saved: its \"data\" is not base64.");
      }
      bytes = std::move(*decoded);
    } else if (file != object_->end() && file->is_string()) {
      // ReadMailboxFile refuses any path that resolves outside the mailbox's folder.
      Result<std::string> read = ReadMailboxFile(*mailbox_, file->get<std::string>());
      if (!read) {
        throw EOleException("The attachment " + Quoted(FileName()) + " cannot be saved: " +
                            Quoted(file->get<std::string>()) + ": " + read.text());
      }
      bytes = std::move(read).value();
    } else {
      throw EOleException("The attachment " + Quoted(FileName()) +
                          " cannot be saved: it has neither \"data\" nor \"file\".");
    }
    // SaveAsFile is an automation method: a file it cannot write is its error.
    if (const Status written = WriteRegularFile(path, bytes); !written) {
      throw EOleException(written.text());
    }
  }

  const Json* object_;
  ObjectKind kind_;
};

Variant ValueOf(const std::shared_ptr<const Mailbox>& mailbox, const Json& value,
                std::string_view member, ObjectKind kind) {
  switch (value.type()) {
    case Json::value_t::string:
      return Variant(value.get<std::string>());
    case Json::value_t::boolean:
      return Variant(value.get<bool>());
    case Json::value_t::number_float:
      return Variant(value.get<double>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      // Signed values are range-checked as int64 and unsigned ones against INT32_MAX alone:
      // 3000000000 is stored unsigned, exceeds 2147483647 and is refused. Once it fits, the int64
      // read below cannot overflow.
      const bool fits =
          value.is_number_integer() && !value.is_number_unsigned()
              ? value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                    value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()
              : value.get<std::uint64_t>() <=
                    static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
      if (!fits) {
        throw EOleException("The value of " + Quoted(member) + " (" + ValueText(value) +
                            ") does not fit in a 32-bit integer.");
      }
      return Variant(static_cast<std::int32_t>(value.get<std::int64_t>()));
    }
    case Json::value_t::array:
      // Only a member named Attachments (compared with NamesEqual) makes attachment objects of its
      // elements.
      return Variant(std::make_shared<JsonArray>(
          mailbox, &value,
          NamesEqual(member, "Attachments") ? ObjectKind::Attachment : ObjectKind::Item));
    case Json::value_t::object: {
      // An object with "$error" makes reading the member throw that text, so a file can script a
      // failing property; it is checked before "$date".
      if (const auto error = value.find("$error"); error != value.end()) {
        throw EOleException(error->is_string() ? error->get<std::string>() : ValueText(*error));
      }
      // A date must be a text that ParseMailboxDate accepts; anything else under "$date" is
      // reported with the formats it must match.
      if (const auto date = value.find("$date"); date != value.end()) {
        std::optional<OleDate> parsed;
        if (date->is_string()) {
          parsed = ParseMailboxDate(date->get_ref<const std::string&>());
        }
        if (!parsed) {
          throw EOleException("The value of " + Quoted(member) +
                              " is no date: " + ValueText(*date) +
                              " does not read yyyy-mm-dd hh:nn:ss or yyyy-mm-dd hh:nn:ss.zzz.");
        }
        return Variant(*parsed);
      }
      // A plain object keeps the caller's kind, which is how an element of an Attachments array
      // becomes an attachment.
      return Variant(std::make_shared<JsonObject>(mailbox, &value, kind));
    }
    default:  // null, and the library's "discarded"
      return Variant();
  }
}

class Folder;

// The folders directly below a folder (or a store's root).
class Folders : public Collection {
 public:
  // owner names the parent folder in messages; ownerId is the prefix of each child's EntryID.
  Folders(std::shared_ptr<const Mailbox> mailbox, std::size_t store, const Json* array,
          std::string owner, std::string ownerId)
      : Collection(std::move(mailbox)),
        store_(store),
        array_(array),
        owner_(std::move(owner)),
        ownerId_(std::move(ownerId)) {}

  // A folder with no "folders" member gets a null array and so holds none.
  std::int32_t Size() const override { return array_ ? Clamp(array_->size()) : 0; }
  Variant At(std::int32_t i) const override;
  std::optional<Variant> ByName(std::string_view name) const override;
  std::string Owner() const override { return owner_; }

 protected:
  bool IsFolderCollection() const override { return true; }

 private:
  std::size_t store_;
  const Json* array_;
  std::string owner_;
  std::string ownerId_;
};

// A folder; folder_ is null for a store's root folder. Its EntryID is its place: the store's id,
// then the 1-based position at each level ("S-1/2/1"); a root folder's is the store's id.
class Folder : public MailboxObject {
 public:
  Folder(std::shared_ptr<const Mailbox> mailbox, std::size_t store, const Json* folder,
         std::string entryId)
      : MailboxObject(std::move(mailbox)),
        store_(store),
        folder_(folder),
        entryId_(std::move(entryId)) {}

  std::string Name() const {
    // The load check requires every folder's "name" to be a text, so at() here cannot throw; a
    // root folder takes its store's name.
    return folder_ ? folder_->at("name").get<std::string>() : mailbox_->stores[store_].name;
  }

 protected:
  enum { kName = 1, kStoreID, kDefaultItemType, kFolders, kItems, kEntryID };

  std::optional<Member> Find(std::string_view name) override {
    return FindBuiltin(name, {{"Name", kName},
                              {"StoreID", kStoreID},
                              {"DefaultItemType", kDefaultItemType},
                              {"Folders", kFolders},
                              {"Items", kItems},
                              {"EntryID", kEntryID}});
  }

  Variant Call(const Member& member, const std::vector<Variant>& args) override {
    switch (member.builtin) {
      case kName:
        ExpectArguments(args, 0, 0);
        return Variant(Name());
      case kStoreID:
        ExpectArguments(args, 0, 0);
        return Variant(mailbox_->stores[store_].storeId);
      case kEntryID:
        ExpectArguments(args, 0, 0);
        return Variant(entryId_);
      case kDefaultItemType: {
        ExpectArguments(args, 0, 0);
        // A root folder holds mail.
        std::int32_t type = 0;
        // The load check keeps defaultItemType within int32 range, so this read cannot fail; a
        // missing value, and every root folder, gives 0.
        if (folder_ && folder_->contains("defaultItemType")) {
          type = folder_->at("defaultItemType").get<std::int32_t>();
        }
        return Variant(type);
      }
      case kFolders: {
        // A root folder's children are the store's top-level folder array; any other folder's are
        // its own "folders", or none.
        const Json* below = mailbox_->stores[store_].folders;
        if (folder_) {
          const auto it = folder_->find("folders");
          below = it != folder_->end() ? &*it : nullptr;
        }
        return CollectionMember(
            Variant(std::make_shared<Folders>(mailbox_, store_, below, Name(), entryId_)), args);
      }
      // Items: a root folder has no items member and so reports an empty collection.
      default: {
        const Json* items = nullptr;
        if (folder_) {
          const auto it = folder_->find("items");
          items = it != folder_->end() ? &*it : nullptr;
        }
        return CollectionMember(
            Variant(std::make_shared<JsonArray>(mailbox_, items, ObjectKind::Item)), args);
      }
    }
  }

 private:
  std::size_t store_;
  const Json* folder_;
  std::string entryId_;
};

std::string ChildEntryId(const std::string& parentId, std::size_t zeroBased) {
  // Positions are 1-based: a parent "S-1" and zero-based index 1 give "S-1/2".
  return parentId + "/" + std::to_string(zeroBased + 1);
}

Variant Folders::At(std::int32_t i) const {
  const auto index = static_cast<std::size_t>(i);
  return Variant(
      std::make_shared<Folder>(mailbox_, store_, &(*array_)[index], ChildEntryId(ownerId_, index)));
}

std::optional<Variant> Folders::ByName(std::string_view name) const {
  if (array_) {
    for (std::size_t i = 0; i < array_->size(); ++i) {
      const Json& folder = (*array_)[i];
      // The first folder whose name matches wins.
      if (NamesEqual(folder.at("name").get_ref<const std::string&>(), name)) {
        return Variant(
            std::make_shared<Folder>(mailbox_, store_, &folder, ChildEntryId(ownerId_, i)));
      }
    }
  }
  return std::nullopt;
}

// The folder whose EntryID is `id`: a store's id names its root folder, as Outlook 2003 takes
// it; the positions after it name a folder below. Null when there is none.
std::shared_ptr<Folder> FolderOfId(const std::shared_ptr<const Mailbox>& mailbox,
                                   const std::string& id) {
  for (std::size_t s = 0; s < mailbox->stores.size(); ++s) {
    const std::string& storeId = mailbox->stores[s].storeId;
    // Stores are tried in order; an exact store id names that store's root folder.
    if (id == storeId) {
      return std::make_shared<Folder>(mailbox, s, nullptr, storeId);
    }
    // The separator belongs to the prefix, so the store "S-1" does not claim "S-10/2".
    if (!id.starts_with(storeId + "/")) {
      continue;
    }
    const Json* level = mailbox->stores[s].folders;
    const Json* folder = nullptr;
    std::size_t at = storeId.size();
    // Each segment after a "/" is a 1-based position in the current level. For "S-1/2/1": at is 3,
    // the digits "2" pick the second top folder and level becomes its "folders"; then "1" picks
    // that array's first element, and at reaches the end.
    while (at < id.size()) {
      const std::size_t next = std::min(id.find('/', at + 1), id.size());
      const std::string digits = id.substr(at + 1, next - at - 1);
      std::size_t position = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), position);
      // An empty segment ("S-1//2" or a trailing "/"), a non-digit, 0, a position past the level,
      // or a level with no folders rejects this store and moves on to the next.
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
          level == nullptr || position == 0 || position > level->size()) {
        folder = nullptr;
        break;
      }
      folder = &(*level)[position - 1];
      const auto below = folder->find("folders");
      level = below != folder->end() ? &*below : nullptr;
      at = next;
    }
    if (folder) {
      // The folder keeps the id as given, so "S-1/02", which parses as position 2, reports
      // "S-1/02" as its EntryID.
      return std::make_shared<Folder>(mailbox, s, folder, id);
    }
  }
  return nullptr;
}

// The namespace's Folders: one root folder per store.
class RootFolders : public Collection {
 public:
  using Collection::Collection;

  // One root folder per store, in the file's order.
  std::int32_t Size() const override { return Clamp(mailbox_->stores.size()); }
  Variant At(std::int32_t i) const override {
    const auto store = static_cast<std::size_t>(i);
    return Variant(
        std::make_shared<Folder>(mailbox_, store, nullptr, mailbox_->stores[store].storeId));
  }
  // Looks up by store name; the first store with that name wins.
  std::optional<Variant> ByName(std::string_view name) const override {
    for (std::size_t i = 0; i < mailbox_->stores.size(); ++i) {
      if (NamesEqual(mailbox_->stores[i].name, name)) {
        return Variant(std::make_shared<Folder>(mailbox_, i, nullptr, mailbox_->stores[i].storeId));
      }
    }
    return std::nullopt;
  }

 protected:
  bool IsFolderCollection() const override { return true; }
};

class Store : public MailboxObject {
 public:
  Store(std::shared_ptr<const Mailbox> mailbox, std::size_t store)
      : MailboxObject(std::move(mailbox)), store_(store) {}

 protected:
  enum { kStoreID = 1, kDisplayName, kGetRootFolder };

  std::optional<Member> Find(std::string_view name) override {
    return FindBuiltin(
        name,
        {{"StoreID", kStoreID}, {"DisplayName", kDisplayName}, {"GetRootFolder", kGetRootFolder}});
  }

  Variant Call(const Member& member, const std::vector<Variant>& args) override {
    // No member of a store takes arguments; anything but StoreID and DisplayName is GetRootFolder.
    ExpectArguments(args, 0, 0);
    switch (member.builtin) {
      case kStoreID:
        return Variant(mailbox_->stores[store_].storeId);
      case kDisplayName:
        return Variant(mailbox_->stores[store_].name);
      default:
        return Variant(
            std::make_shared<Folder>(mailbox_, store_, nullptr, mailbox_->stores[store_].storeId));
    }
  }

 private:
  std::size_t store_;
};

class Stores : public Collection {
 public:
  using Collection::Collection;

  std::int32_t Size() const override { return Clamp(mailbox_->stores.size()); }
  Variant At(std::int32_t i) const override {
    return Variant(std::make_shared<Store>(mailbox_, static_cast<std::size_t>(i)));
  }
};

class NameSpace : public MailboxObject {
 public:
  using MailboxObject::MailboxObject;

 protected:
  enum { kLogon = 1, kFolders, kGetFolderFromID, kStores, kGetStoreFromID };

  std::optional<Member> Find(std::string_view name) override {
    // Outlook before 2007 (major version 12) has no stores in its object model.
    if (mailbox_->majorVersion >= 12) {
      if (auto member =
              FindBuiltin(name, {{"Stores", kStores}, {"GetStoreFromID", kGetStoreFromID}})) {
        return member;
      }
    }
    return FindBuiltin(
        name, {{"Logon", kLogon}, {"Folders", kFolders}, {"GetFolderFromID", kGetFolderFromID}});
  }

  Variant Call(const Member& member, const std::vector<Variant>& args) override {
    switch (member.builtin) {
      case kLogon:
        // Logon accepts up to four arguments and does nothing, since the mailbox is already
        // loaded.
        ExpectArguments(args, 0, 4);
        return Variant();
      case kFolders:
        return CollectionMember(Variant(std::make_shared<RootFolders>(mailbox_)), args);
      case kStores:
        return CollectionMember(Variant(std::make_shared<Stores>(mailbox_)), args);
      case kGetFolderFromID: {
        // A second argument is accepted and ignored; the folder is found by its EntryID alone.
        ExpectArguments(args, 1, 2);
        const std::string id = args[0].ToText();
        if (std::shared_ptr<Folder> folder = FolderOfId(mailbox_, id)) {
          return Variant(std::move(folder));
        }
        throw EOleException("No folder with the ID " + Quoted(id) + ".");
      }
      // GetStoreFromID, reachable only when Find offered it.
      default:
        ExpectArguments(args, 1, 1);
        return Variant(std::make_shared<Store>(mailbox_, StoreIndex(args[0].ToText())));
    }
  }

 private:
  std::size_t StoreIndex(const std::string& id) const {
    for (std::size_t i = 0; i < mailbox_->stores.size(); ++i) {
      // Store ids are unique after loading, so the first exact match is the only one.
      if (mailbox_->stores[i].storeId == id) {
        return i;
      }
    }
    throw EOleException("No store with the ID " + Quoted(id) + ".");
  }
};

class Application : public MailboxObject {
 public:
  using MailboxObject::MailboxObject;

 protected:
  enum { kVersion = 1, kGetNamespace };

  std::optional<Member> Find(std::string_view name) override {
    return FindBuiltin(name, {{"Version", kVersion}, {"GetNamespace", kGetNamespace}});
  }

  Variant Call(const Member& member, const std::vector<Variant>& args) override {
    if (member.builtin == kVersion) {
      ExpectArguments(args, 0, 0);
      // The version text is returned exactly as the file gives it.
      return Variant(mailbox_->version);
    }
    ExpectArguments(args, 1, 1);
    const std::string type = args[0].ToText();
    // GetNamespace accepts only "MAPI", compared with NamesEqual.
    if (!NamesEqual(type, "MAPI")) {
      throw EOleException("Unknown namespace type " + Quoted(type) + ": only \"MAPI\" exists.");
    }
    return Variant(std::make_shared<NameSpace>(mailbox_));
  }
};

}  // namespace

AutomationObjectPtr MakeApplication(std::shared_ptr<const Mailbox> mailbox) {
  return std::make_shared<Application>(std::move(mailbox));
}

}  // namespace ravlen::mailbox
