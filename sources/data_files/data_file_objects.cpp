// Application, NameSpace, stores and folders of one Outlook data file.
#include "sources/data_files/data_file_objects.h"

#include <optional>
#include <vector>

#include "sources/automation/names.h"
#include "sources/data_files/item_objects.h"
#include "sources/data_files/object_base.h"

namespace ravlen::data_files {

namespace {

// The version the objects answer to: one with the store calls.
constexpr const char* kVersion = "16.0.0.0";

// One folder of the file, served through the shared DataFile and a copy of its FolderInfo. Folders
// and Items take an optional index argument through IndexedMember; every other member takes none.
class FolderObject : public FileObject {
 public:
  FolderObject(std::shared_ptr<DataFile> file, FolderInfo info)
      : file_(std::move(file)), info_(std::move(info)) {}

 protected:
  // Member ids start at 1 and must match the ids FindIn hands out below. Call's last default
  // branch answers kDefaultItemType, so any id not listed in the second switch lands there.
  enum { kName = 1, kStoreID, kDefaultItemType, kFolders, kItems, kEntryID };
  std::optional<int> Find(std::string_view name) override {
    return FindIn(name, {{"Name", kName},
                         {"StoreID", kStoreID},
                         {"DefaultItemType", kDefaultItemType},
                         {"Folders", kFolders},
                         {"Items", kItems},
                         {"EntryID", kEntryID}});
  }
  Variant Call(int member, const std::vector<Variant>& args) override {
    switch (member) {
      case kFolders:
        return IndexedMember(Folders(), args);
      case kItems:
        return IndexedMember(Items(), args);
      default:
        break;
    }
    // Folders and Items return before this check because they accept an index; the plain
    // properties reject any argument.
    ExpectArguments(args, 0, 0);
    switch (member) {
      case kName:
        return Variant(info_.name);
      case kStoreID:
        return Variant(file_->StoreId());
      case kEntryID:
        return Variant(file_->EntryId(info_.id));
      default:
        return Variant(info_.defaultItemType);
    }
  }

 private:
  Variant Folders() const {
    auto file = file_;
    // The subfolder list is read once, when Folders is asked, and copied into both lambdas, so the
    // collection's count, index and name lookups all see the same list. The copied DataFile
    // pointer keeps the file alive for as long as the collection lives.
    const std::vector<FolderInfo> folders = file_->SubFolders(info_);
    return Variant(std::make_shared<FileCollection>(
        static_cast<std::int32_t>(folders.size()),
        [file, folders](std::int32_t i) {
          return Variant(
              std::make_shared<FolderObject>(file, folders[static_cast<std::size_t>(i)]));
        },
        [file, folders](const std::string& name) -> std::optional<Variant> {
          // The name lookup is linear and returns the first match under NamesEqual; among folders
          // with equal names, the later ones are reachable only by index.
          for (const FolderInfo& f : folders) {
            if (NamesEqual(f.name, name)) {
              return Variant(std::make_shared<FolderObject>(file, f));
            }
          }
          return std::nullopt;
        }));
  }

  Variant Items() const {
    auto file = file_;
    auto info = info_;
    return Variant(
        std::make_shared<FileCollection>(file_->ItemCount(info_), [file, info](std::int32_t i) {
          ItemSource source;
          source.file = file;
          source.message = file->Item(info, i);
          source.description = file->Describe(info, i);
          return Variant(MakeItem(std::move(source)));
        }));
  }

  std::shared_ptr<DataFile> file_;
  FolderInfo info_;
};

// The file's single store. Every member takes no arguments, and GetRootFolder is the default
// branch, so each call builds a fresh FolderObject over the file's root.
class StoreObject : public FileObject {
 public:
  explicit StoreObject(std::shared_ptr<DataFile> file) : file_(std::move(file)) {}

 protected:
  enum { kStoreID = 1, kDisplayName, kGetRootFolder, kFilePath };
  std::optional<int> Find(std::string_view name) override {
    return FindIn(name, {{"StoreID", kStoreID},
                         {"DisplayName", kDisplayName},
                         {"GetRootFolder", kGetRootFolder},
                         {"FilePath", kFilePath}});
  }
  Variant Call(int member, const std::vector<Variant>& args) override {
    ExpectArguments(args, 0, 0);
    switch (member) {
      case kStoreID:
        return Variant(file_->StoreId());
      case kDisplayName:
        return Variant(file_->StoreName());
      case kFilePath:
        return Variant(file_->Path());
      default:
        return Variant(std::make_shared<FolderObject>(file_, file_->Root()));
    }
  }

 private:
  std::shared_ptr<DataFile> file_;
};

// The MAPI namespace. Logon accepts up to four arguments and does nothing; Stores and Folders are
// one-element collections over the file's only store and its root. The two ID lookups take one or
// two arguments, of which only the first is read.
class NameSpaceObject : public FileObject {
 public:
  explicit NameSpaceObject(std::shared_ptr<DataFile> file) : file_(std::move(file)) {}

 protected:
  enum { kLogon = 1, kStores, kGetStoreFromID, kFolders, kGetFolderFromID };
  std::optional<int> Find(std::string_view name) override {
    return FindIn(name, {{"Logon", kLogon},
                         {"Stores", kStores},
                         {"GetStoreFromID", kGetStoreFromID},
                         {"Folders", kFolders},
                         {"GetFolderFromID", kGetFolderFromID}});
  }
  Variant Call(int member, const std::vector<Variant>& args) override {
    // A copy of the pointer for the lambdas, which live on inside the collections they build after
    // this call returns.
    auto file = file_;
    switch (member) {
      case kLogon:
        ExpectArguments(args, 0, 4);
        return Variant();
      case kStores:
        return IndexedMember(
            Variant(std::make_shared<FileCollection>(
                1, [file](std::int32_t) { return Variant(std::make_shared<StoreObject>(file)); })),
            args);
      case kFolders:
        return IndexedMember(
            Variant(std::make_shared<FileCollection>(
                1,
                [file](std::int32_t) {
                  return Variant(std::make_shared<FolderObject>(file, file->Root()));
                },
                [file](const std::string& name) -> std::optional<Variant> {
                  if (!NamesEqual(name, file->Root().name)) {
                    return std::nullopt;
                  }
                  return Variant(std::make_shared<FolderObject>(file, file->Root()));
                })),
            args);
      default:
        ExpectArguments(args, 1, 2);
        // GetFolderFromID with the store's own ID falls through to the store check and yields the
        // root; any other ID is searched among the folders. Example: GetStoreFromID(StoreId())
        // returns a StoreObject, while GetStoreFromID("x") throws the store error.
        if (member == kGetFolderFromID && args[0].ToText() != file_->StoreId()) {
          if (std::optional<FolderInfo> folder = FolderOfId(args[0].ToText())) {
            return Variant(std::make_shared<FolderObject>(file_, *folder));
          }
          throw EOleException("No folder with the ID \"" + args[0].ToText() + "\".");
        }
        if (args[0].ToText() != file_->StoreId()) {
          throw EOleException("No store with the ID \"" + args[0].ToText() + "\".");
        }
        if (member == kGetStoreFromID) {
          return Variant(std::make_shared<StoreObject>(file_));
        }
        return Variant(std::make_shared<FolderObject>(file_, file_->Root()));
    }
  }

  // The folder below the root whose EntryID (which names its node) is `id`. The tree is kept
  // once read, so looking through it costs no reading.
  std::optional<FolderInfo> FolderOfId(const std::string& id) const {
    // The root is compared first, then its subtree in preorder: children go onto the stack
    // reversed, so the first stored child is popped next. No match gives nullopt.
    std::vector<FolderInfo> pending = {file_->Root()};
    while (!pending.empty()) {
      const FolderInfo folder = pending.back();
      pending.pop_back();
      if (file_->EntryId(folder.id) == id) {
        return folder;
      }
      const std::vector<FolderInfo>& below = file_->SubFolders(folder);
      pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return std::nullopt;
  }

 private:
  std::shared_ptr<DataFile> file_;
};

// Root of the object tree. Version answers the fixed kVersion text and takes no arguments;
// GetNamespace takes exactly one argument, which must equal "MAPI" under NamesEqual, and returns a
// new NameSpaceObject over the same file.
class ApplicationObject : public FileObject {
 public:
  explicit ApplicationObject(std::shared_ptr<DataFile> file) : file_(std::move(file)) {}

 protected:
  // The enumerator is kVersion_ because an enumerator named kVersion at class scope would hide the
  // namespace constant that Call returns.
  enum { kVersion_ = 1, kGetNamespace };
  std::optional<int> Find(std::string_view name) override {
    return FindIn(name, {{"Version", kVersion_}, {"GetNamespace", kGetNamespace}});
  }
  Variant Call(int member, const std::vector<Variant>& args) override {
    if (member == kVersion_) {
      ExpectArguments(args, 0, 0);
      return Variant(kVersion);
    }
    ExpectArguments(args, 1, 1);
    if (!NamesEqual(args[0].ToText(), "MAPI")) {
      throw EOleException("Unknown namespace type \"" + args[0].ToText() +
                          "\": only \"MAPI\" exists.");
    }
    return Variant(std::make_shared<NameSpaceObject>(file_));
  }

 private:
  std::shared_ptr<DataFile> file_;
};

}  // namespace

// Any failure to open comes out of DataFile::Open as an exception and is not caught here. Every
// object below the application holds the same DataFile pointer, so the file stays open while any
// of them lives.
AutomationObjectPtr OpenOutlookDataFile(const std::string& path, const PasswordSource& password) {
  return std::make_shared<ApplicationObject>(DataFile::Open(path, password));
}

}  // namespace ravlen::data_files
