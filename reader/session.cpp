/*
 * Holds one connection to Outlook, or to an application that serves a mailbox or data file the
 * same way, plus the store picked in it. OutlookConnect comes first: it initializes COM on the
 * thread, opens the application, logs on to MAPI and reads the major version, which decides
 * whether stores come from the Stores collection or from top-level folders. SelectStore sets the
 * root that folder lookups start from. GetFolders walks the tree and remembers each listed path's
 * EntryID, so later lookups by path can go straight to the folder. Members that call CheckThread
 * refuse any thread but the session's own.
 */
#include <charconv>
#include <cstdio>
#include <exception>
#include <functional>
#include <system_error>
#include <vector>

#include "base/errors.h"
#include "reader/folder_path.h"
#include "reader/item_reading.h"
#include "reader/outlook.h"
#include "sources/data_files/data_file_application.h"
#include "sources/mailbox/mailbox_application.h"

namespace ravlen {

namespace {

// Outlook 2007 (12) brought the Stores collection; older versions offer each store as a
// top-level folder of the namespace.
constexpr std::uint16_t kLastVersionWithoutStores = 11;

// Outlook collections are counted from 1, so callers loop from 1 to this count inclusive.
std::int32_t CountOf(const AutomationObjectPtr& collection) {
  return collection->Invoke("Count").ToInt32();
}

}  // namespace

// Only the Outlook kind reaches COM; a failure to create it becomes an Outlook error instead of an
// exception. A data file given no password source gets one that always answers none.
Result<AutomationObjectPtr> OpenApplication(const OutlookSource& source) {
  switch (source.kind) {
    case OutlookSource::Kind::MailboxFile:
      return CreateMailboxApplication(source.path);
    case OutlookSource::Kind::DataFile:
      return CreateDataFileApplication(
          source.path, source.password ? source.password : PasswordSource([](const std::string&) {
            return std::optional<std::string>();
          }));
    case OutlookSource::Kind::Outlook:
      break;
  }
  try {
    return CreateOleObject("Outlook.Application");
  } catch (const EOleException& e) {
    return Fail(ErrorKind::Outlook, e.Message());
  }
}

// Only the text before the first dot counts: "16.0.1234" gives 16. Text without a dot, a
// non-numeric part such as "16a" (from_chars stops before the end) or a value above 65535 (out of
// range) throws EConvertError.
std::uint16_t ParseMajorVersion(const std::string& versionText) {
  const auto dot = versionText.find('.');
  const std::string major = dot == std::string::npos ? std::string() : versionText.substr(0, dot);
  std::uint16_t value = 0;
  const char* const end = major.data() + major.size();
  const auto [ptr, ec] = std::from_chars(major.data(), end, value);
  if (major.empty() || ec != std::errc() || ptr != end) {
    throw EConvertError("\"" + major + "\" is not a valid version number");
  }
  return value;
}

OutlookSource OutlookSource::ForFile(std::string path, PasswordSource password) {
  OutlookSource source;
  source.kind = IsOutlookDataFile(path) ? Kind::DataFile : Kind::MailboxFile;
  source.path = std::move(path);
  source.password = std::move(password);
  return source;
}

OutlookSession::OutlookSession(OutlookSource source, ApplicationOpener open, Clock now,
                               RegionalSettings regional)
    : source_(std::move(source)),
      open_(std::move(open)),
      now_(std::move(now)),
      regional_(std::move(regional)),
      thread_(std::this_thread::get_id()) {}

OutlookSession::~OutlookSession() {
  // COM objects belong to the thread that made them, so from any other thread nothing is released
  // here.
  if (std::this_thread::get_id() != thread_) {
    // Released where they are, for want of their own thread; COM of this thread is not ours.
    return;
  }
  // A destructor must not throw, so any failure to disconnect is swallowed.
  try {
    if (connected_) {
      OutlookDisconnect();
    }
  } catch (...) {
    // Nothing is left to do with a session that cannot even be ended.
  }
}

void OutlookSession::CheckThread() const {
  if (std::this_thread::get_id() != thread_) {
    throw EForeignThread(
        "The Outlook session was used from another thread than the one that made it; Outlook's "
        "objects may only be used on the thread that made them.");
  }
}

bool OutlookSession::HasStores() const {
  // Versions 12 and up have the Stores collection.
  return majorVersion_ > kLastVersionWithoutStores;
}

AutomationObjectPtr OutlookSession::ConnectedNamespace() const {
  if (!namespace_) {
    throw EOleException("Outlook is not connected.");
  }
  return namespace_;
}

AutomationObjectPtr OutlookSession::SelectedRoot() const {
  CheckThread();
  if (!root_) {
    throw EOleException("No Outlook store is selected.");
  }
  return root_;
}

std::uint16_t OutlookSession::MajorVersion() const {
  CheckThread();
  return majorVersion_;
}

AutomationObjectPtr OutlookSession::Application() const {
  CheckThread();
  return application_;
}

AutomationObjectPtr OutlookSession::Namespace() const {
  CheckThread();
  return namespace_;
}

const std::string& OutlookSession::SelectedStoreId() const {
  CheckThread();
  return storeId_;
}

// On failure the reason names the step that was under way. A file source's opener reports its own
// reason, so the first step gets no prefix there. A refusal from the opener keeps its Refused
// kind; every other failure becomes an Outlook error.
Status OutlookSession::OutlookConnect() {
  CheckThread();
  const bool file = source_.kind != OutlookSource::Kind::Outlook;
  // What was being done when a step failed, for the reason; the stand-in's own message for a
  // mailbox it cannot serve names the file and what is wrong with it.
  std::string step = file ? "" : "Outlook could not be started";
  const auto failed = [&step](ErrorKind kind, const std::string& why) {
    return Fail(kind, step.empty() ? why : step + " (" + why + ")");
  };
  try {
    // Set before anything can fail, so that the destructor, or a caller's OutlookDisconnect after
    // a failed connect, still uninitializes COM and releases whatever was opened.
    connected_ = true;
    listedIds_.clear();
    OleInitializeThread();
    Result<AutomationObjectPtr> application = open_(source_);
    if (!application) {
      return failed(
          application.kind() == ErrorKind::Refused ? ErrorKind::Refused : ErrorKind::Outlook,
          application.text());
    }
    application_ = std::move(application).value();
    // The step is updated before each call, so an exception names the call that raised it.
    step = "Outlook did not open its MAPI session";
    namespace_ = application_->Invoke("GetNamespace", {Variant("MAPI")}).ToObject();
    // Profile and password left out; show the logon dialog and start a new logon.
    namespace_->Invoke("Logon", {Variant(), Variant(), Variant(true), Variant(true)});
    step = file ? "the mailbox \"" + source_.path + "\" gives no usable Outlook version"
                : "Outlook gives no usable version";
    majorVersion_ = ParseMajorVersion(application_->Invoke("Version").ToText());
  } catch (const std::exception& e) {
    return failed(ErrorKind::Outlook, e.what());
  } catch (...) {
    return Fail(ErrorKind::Outlook,
                step.empty() ? std::string("the mailbox cannot be served") : step);
  }
  return Ok();
}

// Every object is released before COM is uninitialized on the thread, and the listed paths and
// selected store are forgotten, so a later connect starts from nothing.
void OutlookSession::OutlookDisconnect() {
  CheckThread();
  root_.reset();
  listedIds_.clear();
  storeId_.clear();
  namespace_.reset();
  application_.reset();
  majorVersion_ = 0;
  connected_ = false;
  OleUninitializeThread();
}

// With Stores, each store's StoreID. Before version 12, each top-level folder of the namespace
// stands for a store and gives its StoreID.
TStoreArray OutlookSession::GetStores() {
  CheckThread();
  const auto collection =
      ConnectedNamespace()->Invoke(HasStores() ? "Stores" : "Folders").ToObject();
  const std::int32_t n = CountOf(collection);
  TStoreArray stores;
  for (std::int32_t i = 1; i <= n; ++i) {
    stores.push_back(
        collection->Invoke("Item", {Variant(i)}).ToObject()->Invoke("StoreID").ToText());
  }
  return stores;
}

// Without Stores, the id leads to a top-level folder, which is itself the store's root.
AutomationObjectPtr OutlookSession::StoreRoot(const std::string& storeId) const {
  if (HasStores()) {
    return ConnectedNamespace()
        ->Invoke("GetStoreFromID", {Variant(storeId)})
        .ToObject()
        ->Invoke("GetRootFolder")
        .ToObject();
  }
  return ConnectedNamespace()->Invoke("GetFolderFromID", {Variant(storeId)}).ToObject();
}

std::string OutlookSession::GetStoreName(const std::string& storeId) {
  CheckThread();
  return StoreRoot(storeId)->Invoke("Name").ToText();
}

void OutlookSession::SelectStore(const std::string& storeId) {
  CheckThread();
  root_ = StoreRoot(storeId);
  storeId_ = storeId;
  // Paths listed for the previous store would map to that store's EntryIDs, so they are dropped.
  listedIds_.clear();
}

namespace {

// Outlook's default item types 2, 1 and 3 map to contacts, calendar and tasks; any other type is
// Other.
std::int32_t FolderKindOf(const AutomationObjectPtr& folder) {
  switch (folder->Invoke("DefaultItemType").ToInt32()) {
    case 2:
      return kFolderKindContacts;
    case 1:
      return kFolderKindCalendar;
    case 3:
      return kFolderKindTasks;
    default:
      return kFolderKindOther;
  }
}

// The folders directly below `parent`, each with the name it is listed under.
struct Child {
  AutomationObjectPtr folder;
  std::string listedName;
};
// All names are read first because ListedFolderNames needs every sibling's name to decide each
// listed name. Its result is matched to the children by position, in Outlook's order.
std::vector<Child> ChildrenOf(const AutomationObjectPtr& parent) {
  const auto folders = parent->Invoke("Folders").ToObject();
  const std::int32_t n = CountOf(folders);
  std::vector<Child> children;
  std::vector<std::string> names;
  for (std::int32_t i = 1; i <= n; ++i) {
    children.push_back({folders->Invoke("Item", {Variant(i)}).ToObject(), {}});
    names.push_back(children.back().folder->Invoke("Name").ToText());
  }
  const std::vector<std::string> listed = ListedFolderNames(names);
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i].listedName = listed[i];
  }
  return children;
}

// Each folder below `parent`, followed by the folders below it.
void AddFoldersBelow(const AutomationObjectPtr& parent, const std::string& parentPath,
                     TFolderArray& result) {
  // Depth first: a folder's entry comes before those of its subfolders, and its path is the
  // parent's path joined with its listed name.
  for (const Child& child : ChildrenOf(parent)) {
    TFolder entry;
    entry.Name = JoinFolderPath(parentPath, child.listedName);
    entry.Kind = FolderKindOf(child.folder);
    entry.EntryID = ReadItemProperty(child.folder, "EntryID").ToText();
    result.push_back(entry);
    AddFoldersBelow(child.folder, entry.Name, result);
  }
}

}  // namespace

AutomationObjectPtr FolderAtPath(const AutomationObjectPtr& root, const std::string& path) {
  AutomationObjectPtr folder = root;
  // One child list is read per path segment, so the cost grows with depth times the number of
  // siblings.
  for (const std::string& name : SplitFolderPath(path)) {
    // By the name the folder is listed under, so that of two folders of one name the second is
    // found too; a name that is listed nowhere is Outlook's to find (or to refuse).
    AutomationObjectPtr next;
    for (Child& child : ChildrenOf(folder)) {
      if (child.listedName == name) {
        next = std::move(child.folder);
        break;
      }
    }
    // The match by listed name wins; otherwise Outlook's own Folders lookup by name decides, and
    // it may throw.
    folder = next ? next : folder->Invoke("Folders", {Variant(name)}).ToObject();
  }
  return folder;
}

// SelectedRoot runs first even when the EntryID is used, so the thread and an unselected store are
// checked either way. A known EntryID in the selected store goes straight to the folder, without
// walking names.
AutomationObjectPtr OutlookSession::FolderOf(const TFolder& folder) const {
  const AutomationObjectPtr root = SelectedRoot();
  if (folder.EntryID.empty()) {
    return FolderAtPath(root, folder.Name);
  }
  return ConnectedNamespace()
      ->Invoke("GetFolderFromID", {Variant(folder.EntryID), Variant(storeId_)})
      .ToObject();
}

// Uses the EntryIDs from the last GetFolders; a path listed there goes by EntryID, and any other
// path is walked from the root.
AutomationObjectPtr OutlookSession::FolderAtListedPath(const std::string& path) const {
  if (const auto listed = listedIds_.find(path); listed != listedIds_.end()) {
    return FolderOf({path, kFolderKindOther, listed->second});
  }
  return FolderAtPath(SelectedRoot(), path);
}

TFolderArray OutlookSession::GetFolders() {
  TFolderArray result;
  AddFoldersBelow(SelectedRoot(), "", result);
  // Rebuilt from scratch on each listing; for a repeated path, emplace keeps the first EntryID.
  listedIds_.clear();
  for (const TFolder& folder : result) {
    listedIds_.emplace(folder.Name, folder.EntryID);
  }
  return result;
}

namespace {

// The folder is found inside the try, so a failure to find it also becomes EItemCount. Only
// EOleException is converted; anything else passes through.
std::int32_t ItemCountOf(const std::function<AutomationObjectPtr()>& folder,
                         const std::string& folderName) {
  try {
    return CountOf(folder()->Invoke("Items").ToObject());
  } catch (const EOleException& e) {
    throw EItemCount("Unknown number of items in folder \"" + folderName + "\"!", e.Message());
  }
}

}  // namespace

std::int32_t OutlookSession::GetItemCount(const std::string& folderName) {
  return ItemCountOf([&] { return FolderAtListedPath(folderName); }, folderName);
}

std::int32_t OutlookSession::GetItemCount(const TFolder& folder) {
  return ItemCountOf([&] { return FolderOf(folder); }, folder.Name);
}

// The root is resolved now only when a store is selected; otherwise the folder lookup throws on
// first use rather than here. The folder is found by walking the path, not by the listed EntryIDs.
FolderItems::FolderItems(const OutlookSession& session, std::string folderName)
    : FolderItems(
          [root = session.SelectedStoreId().empty() ? nullptr : session.SelectedRoot(),
           folderName]() {
            if (!root) {
              throw EOleException("No Outlook store is selected.");
            }
            return FolderAtPath(root, folderName);
          },
          session.SelectedStoreId(), folderName, SilentProgress(), session.Pictures(),
          session.Now(), session.Regional()) {}

AutomationObjectPtr FolderItems::Fetch(std::int32_t index) {
  // The Items collection is fetched once and reused for every index, which also keeps the folder's
  // item order fixed while it is read.
  if (!items_) {
    items_ = folder_()->Invoke("Items").ToObject();
  }
  return items_->Invoke("Item", {Variant(index)}).ToObject();
}

// The message always speaks of a contact item, whatever kind of item was being read.
Exception ReadingError(std::string_view what, const std::string& folderName,
                       const EOleException& cause) {
  return Exception(
      "Error by reading " + std::string(what) + " from contact item in folder \"" + folderName +
      "\".\r\n\r\nPlease CHECK Outlook security settings and try again!\r\n\r\n" + cause.Message());
}

// A property the item does not have gives an empty Variant instead of an exception.
Variant ReadItemProperty(const AutomationObjectPtr& item, std::string_view propertyName) {
  const auto id = item->GetIdOfName(propertyName);
  if (!id) {
    return Variant();
  }
  return item->GetProperty(*id);
}

ItemIdentity IdentityOf(const AutomationObjectPtr& item, const std::string& storeId) {
  return {storeId, ReadItemProperty(item, "EntryID").ToText()};
}

// Empty text when the item has no such property or when the year is 4501 or later.
std::string LastModifiedOf(const AutomationObjectPtr& item) {
  const Variant time = ReadItemProperty(item, "LastModificationTime");
  if (time.IsEmpty()) {
    return {};
  }
  // An identity, not a text for people: always with ":", whatever the regional settings say.
  const DateTimeParts parts = time.ToDate().Parts();
  constexpr int kOutlookNoDateYear = 4501;
  if (parts.year >= kOutlookNoDateYear) {
    return {};
  }
  char text[32];
  // At most 19 characters for four-digit years, so 32 bytes hold it.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.year, parts.month,
                parts.day, parts.hour, parts.minute, parts.second);
  return text;
}

}  // namespace ravlen
