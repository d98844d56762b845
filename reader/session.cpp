#include <charconv>
#include <exception>
#include <system_error>

#include "base/errors.h"
#include "reader/outlook.h"
#include "reader/outlook_state.h"
#include "sources/mailbox/mailbox_application.h"

namespace ravlen {

AutomationObjectPtr OutlookApp;
AutomationObjectPtr OutlookNamespace;
AutomationObjectPtr CurrentRoot;
std::uint16_t OutlookMajorVersion = 0;

namespace {

// Outlook 2007 (12) brought the Stores collection; older versions offer each store as a
// top-level folder of the namespace.
constexpr std::uint16_t kLastVersionWithoutStores = 11;

bool HasStores() {
  return OutlookMajorVersion > kLastVersionWithoutStores;
}

AutomationObjectPtr Namespace() {
  if (!OutlookNamespace) {
    throw EOleException("Outlook is not connected.");
  }
  return OutlookNamespace;
}

std::int32_t CountOf(const AutomationObjectPtr& collection) {
  return collection->Invoke("Count").ToInt32();
}

}  // namespace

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

AutomationObjectPtr SelectedRoot() {
  if (!CurrentRoot) {
    throw EOleException("No Outlook store is selected.");
  }
  return CurrentRoot;
}

bool OutlookConnect(std::string* reason) {
  // What was being done when a step failed, for the reason; the stand-in's own message for a
  // mailbox it cannot serve names the file and what is wrong with it.
  std::string step = MailboxChosen() ? "" : "Outlook could not be started";
  try {
    OleInitializeThread();
    OutlookApp = CreateOleObject("Outlook.Application");
    step = "Outlook did not open its MAPI session";
    OutlookNamespace = OutlookApp->Invoke("GetNamespace", {Variant("MAPI")}).ToObject();
    // Profile and password left out; show the logon dialog and start a new logon.
    OutlookNamespace->Invoke("Logon", {Variant(), Variant(), Variant(true), Variant(true)});
    step = MailboxChosen() ? "the mailbox \"" + MailboxPath() + "\" gives no usable Outlook version"
                           : "Outlook gives no usable version";
    OutlookMajorVersion = ParseMajorVersion(OutlookApp->Invoke("Version").ToText());
  } catch (const std::exception& e) {
    if (reason) {
      *reason = step.empty() ? std::string(e.what()) : step + " (" + e.what() + ")";
    }
    return false;
  } catch (...) {
    if (reason) {
      *reason = step.empty() ? std::string("the mailbox cannot be served") : step;
    }
    return false;
  }
  return true;
}

void OutlookDisconnect() {
  CurrentRoot.reset();
  OutlookNamespace.reset();
  OutlookApp.reset();
  OutlookMajorVersion = 0;
  OleUninitializeThread();
}

TStoreArray GetStores() {
  const auto collection = Namespace()->Invoke(HasStores() ? "Stores" : "Folders").ToObject();
  const std::int32_t n = CountOf(collection);
  TStoreArray stores;
  for (std::int32_t i = 1; i <= n; ++i) {
    stores.push_back(
        collection->Invoke("Item", {Variant(i)}).ToObject()->Invoke("StoreID").ToText());
  }
  return stores;
}

namespace {

AutomationObjectPtr StoreRoot(const std::string& storeId) {
  if (HasStores()) {
    return Namespace()
        ->Invoke("GetStoreFromID", {Variant(storeId)})
        .ToObject()
        ->Invoke("GetRootFolder")
        .ToObject();
  }
  return Namespace()->Invoke("GetFolderFromID", {Variant(storeId)}).ToObject();
}

}  // namespace

std::string GetStoreName(const std::string& storeId) {
  return StoreRoot(storeId)->Invoke("Name").ToText();
}

void SelectStore(const std::string& storeId) {
  CurrentRoot = StoreRoot(storeId);
}

TFolderArray GetFolders() {
  const auto folders = SelectedRoot()->Invoke("Folders").ToObject();
  const std::int32_t n = CountOf(folders);
  TFolderArray result;
  for (std::int32_t i = 1; i <= n; ++i) {
    const auto folder = folders->Invoke("Item", {Variant(i)}).ToObject();
    TFolder entry;
    entry.Name = folder->Invoke("Name").ToText();
    switch (folder->Invoke("DefaultItemType").ToInt32()) {
      case 2:
        entry.Kind = kFolderKindContacts;
        break;
      case 1:
        entry.Kind = kFolderKindCalendar;
        break;
      case 3:
        entry.Kind = kFolderKindTasks;
        break;
      default:
        entry.Kind = kFolderKindOther;
    }
    result.push_back(std::move(entry));
  }
  return result;
}

std::int32_t GetItemCount(const std::string& folderName) {
  try {
    return CountOf(SelectedRoot()
                       ->Invoke("Folders", {Variant(folderName)})
                       .ToObject()
                       ->Invoke("Items")
                       .ToObject());
  } catch (const EOleException&) {
    throw EOleException("Unknown number of items in folder \"" + folderName + "\"!");
  }
}

AutomationObjectPtr FolderItems::Fetch(std::int32_t index) {
  if (!items_) {
    items_ = SelectedRoot()
                 ->Invoke("Folders", {Variant(folderName_)})
                 .ToObject()
                 ->Invoke("Items")
                 .ToObject();
  }
  return items_->Invoke("Item", {Variant(index)}).ToObject();
}

Exception ReadingError(std::string_view what, const std::string& folderName,
                       const EOleException& cause) {
  return Exception(
      "Error by reading " + std::string(what) + " from contact item in folder \"" + folderName +
      "\".\r\n\r\nPlease CHECK Outlook security settings and try again!\r\n\r\n" + cause.Message());
}

Variant ReadItemProperty(const AutomationObjectPtr& item, std::string_view propertyName) {
  const auto id = item->GetIdOfName(propertyName);
  if (!id) {
    return Variant();
  }
  return item->GetProperty(*id);
}

}  // namespace ravlen
