/*
 * Turns names given to a front end into a connected session with its store and folder, in the
 * order ChooseOutlookSource, ConnectSession, SelectStoreByName, FindFolder. Each failure becomes
 * an ESourceSelection whose message lists the names that were there, built up with Quoted.
 * IsOutlookSystemFolder filters hidden folders out of path lists.
 */
#include "reader/source_selection.h"

#include <algorithm>
#include <cctype>

#include "reader/folder_path.h"
#include "sources/data_files/data_file_application.h"
#include "sources/mailbox/mailbox_application.h"

namespace ravlen {
namespace {

// "\"a\", \"b\"" for the message of a name that is not there.
std::string Quoted(const std::string& known, const std::string& name) {
  // Quoted("", "a") gives "\"a\""; Quoted("\"a\"", "b") then gives "\"a\", \"b\"".
  return known + (known.empty() ? "\"" : ", \"") + name + "\"";
}

// "{06967759-274D-40B2-A3EB-D7F9E73727D7}"
bool IsBracedGuid(const std::string& name) {
  // 38 characters: two braces, 32 hex digits and dashes at 9, 14, 19 and 24, which splits the
  // digits 8-4-4-4-12.
  if (name.size() != 38 || name.front() != '{' || name.back() != '}') {
    return false;
  }
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = name[i];
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsOutlookSystemFolder(const std::string& path) {
  static const char* const kSystemNames[] = {"PersonMetadata", "Recipient Cache",
                                             "Organizational Contacts", "GAL Contacts"};
  std::size_t start = 0;
  // With "<=", the last segment is checked too: for "a/b", start 0 gives "a", start 2 gives "b",
  // start 4 ends the loop. When no '/' is left, find's npos is cut to the size.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    if (IsBracedGuid(name)) {
      return true;
    }
    for (const char* system : kSystemNames) {
      if (name == system) {
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

std::optional<OutlookSource> ChooseOutlookSource(const OutlookChoice& choice) {
  PasswordSource password = choice.askPassword;
  // A given PST password wins over asking for one.
  if (choice.pstPassword) {
    password = [given = *choice.pstPassword](const std::string&) {
      return std::optional<std::string>(given);
    };
  }
  if (choice.mailbox) {
    return OutlookSource::ForFile(*choice.mailbox, std::move(password));
  }
  if (choice.demo) {
    return OutlookSource::ForFile(DemoMailboxPath(choice.programDirectory), std::move(password));
  }
#ifdef _WIN32
  OutlookSource outlook;  // Outlook itself, through COM
  outlook.password = std::move(password);
  return outlook;
#else
  return std::nullopt;
#endif
}

void ConnectSession(OutlookSession& session) {
  if (const Status connected = session.OutlookConnect(); !connected) {
    // OutlookConnect leaves the session marked connected even when it fails, so disconnecting here
    // undoes COM initialization before the throw.
    session.OutlookDisconnect();
    throw ESourceSelection("Outlook is not reachable: " + connected.text(),
                           connected.kind() == ErrorKind::Refused
                               ? ESourceSelection::Failure::PasswordRefused
                               : ESourceSelection::Failure::Unreachable);
  }
}

void SelectStoreByName(OutlookSession& session, const std::string& storeName) {
  std::string known;
  // The first store whose display name matches is selected, in GetStores order; the list of known
  // names is complete only when none matches.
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
  // The wanted name is normalized first so it compares with GetFolders' paths. Listing the folders
  // also refreshes the session's path-to-EntryID map.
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
