#include "reader/source_selection.h"

#include "reader/folder_path.h"
#include "sources/data_files/data_file_application.h"
#include "sources/mailbox/mailbox_application.h"

namespace ravlen {
namespace {

// "\"a\", \"b\"" for the message of a name that is not there.
std::string Quoted(const std::string& known, const std::string& name) {
  return known + (known.empty() ? "\"" : ", \"") + name + "\"";
}

}  // namespace

OutlookSource ChooseOutlookSource(const OutlookChoice& choice) {
  PasswordSource password = PasswordFromTerminal;
  if (choice.pstPassword) {
    password = [given = *choice.pstPassword](const std::string&) {
      return std::optional<std::string>(given);
    };
  }
  if (choice.mailbox) {
    return OutlookSource::ForFile(*choice.mailbox, std::move(password));
  }
#ifdef _WIN32
  OutlookSource outlook;  // Outlook itself, through COM
  outlook.password = std::move(password);
  return outlook;
#else
  return OutlookSource::ForFile(DemoMailboxPath(choice.programDirectory), std::move(password));
#endif
}

void ConnectSession(OutlookSession& session) {
  if (const Status connected = session.OutlookConnect(); !connected) {
    session.OutlookDisconnect();
    throw ESourceSelection("Outlook is not reachable: " + connected.text(),
                           connected.kind() == ErrorKind::Refused
                               ? ESourceSelection::Failure::PasswordRefused
                               : ESourceSelection::Failure::Unreachable);
  }
}

void SelectStoreByName(OutlookSession& session, const std::string& storeName) {
  std::string known;
  for (const std::string& storeId : session.GetStores()) {
    const std::string name = session.GetStoreName(storeId);
    if (name == storeName) {
      session.SelectStore(storeId);
      return;
    }
    known = Quoted(known, name);
  }
  throw ESourceSelection(
      "there is no store named \"" + storeName + "\"" +
          (known.empty() ? std::string(" (there are no stores)") : " (stores: " + known + ")"),
      ESourceSelection::Failure::UnknownName);
}

TFolder FindFolder(OutlookSession& session, const std::string& storeName,
                   const std::string& folderName) {
  const std::string path = NormalFolderPath(folderName);
  std::string known;
  for (const TFolder& folder : session.GetFolders()) {
    if (folder.Name == path) {
      return folder;
    }
    known = Quoted(known, folder.Name);
  }
  throw ESourceSelection(
      "the store \"" + storeName + "\" has no folder named \"" + folderName + "\"" +
          (known.empty() ? std::string(" (it has no folders)") : " (folders: " + known + ")"),
      ESourceSelection::Failure::UnknownName);
}

}  // namespace ravlen
