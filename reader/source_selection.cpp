#include "reader/source_selection.h"

namespace ravlen {
namespace {

// "\"a\", \"b\"" for the message of a name that is not there.
std::string Quoted(const std::string& known, const std::string& name) {
  return known + (known.empty() ? "\"" : ", \"") + name + "\"";
}

}  // namespace

OutlookSession::OutlookSession() {
  std::string reason;
  if (!OutlookConnect(&reason)) {
    OutlookDisconnect();
    throw ESourceSelection("Outlook is not reachable: " + reason);
  }
}

OutlookSession::~OutlookSession() {
  try {
    OutlookDisconnect();
  } catch (...) {
    // Nothing is left to do with a session that cannot even be ended.
  }
}

void SelectStoreByName(const std::string& storeName) {
  std::string known;
  for (const std::string& storeId : GetStores()) {
    const std::string name = GetStoreName(storeId);
    if (name == storeName) {
      SelectStore(storeId);
      return;
    }
    known = Quoted(known, name);
  }
  throw ESourceSelection(
      "there is no store named \"" + storeName + "\"" +
      (known.empty() ? std::string(" (there are no stores)") : " (stores: " + known + ")"));
}

TFolder FindFolder(const std::string& storeName, const std::string& folderName) {
  std::string known;
  for (const TFolder& folder : GetFolders()) {
    if (folder.Name == folderName) {
      return folder;
    }
    known = Quoted(known, folder.Name);
  }
  throw ESourceSelection(
      "the store \"" + storeName + "\" has no folder named \"" + folderName + "\"" +
      (known.empty() ? std::string(" (it has no folders)") : " (folders: " + known + ")"));
}

}  // namespace ravlen
