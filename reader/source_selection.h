#pragma once

// Choosing the Outlook source by name, for front ends that are told the source, store and folder
// rather than picking them from a list.

#include <optional>
#include <string>

#include "base/errors.h"
#include "reader/outlook.h"

namespace ravlen {

// Outlook that cannot be reached, or a store or folder that is not there. The message says
// which, and lists the names there are.
class ESourceSelection : public Exception {
 public:
  enum class Failure {
    Unreachable,      // Outlook, or the file, cannot be reached
    PasswordRefused,  // a protected data file without its password, or with a wrong one
    UnknownName,      // no store or folder of that name
  };
  explicit ESourceSelection(const std::string& message, Failure failure = Failure::Unreachable)
      : Exception(message), failure_(failure) {}
  std::string ClassName() const override { return "ESourceSelection"; }
  Failure Why() const { return failure_; }

 private:
  Failure failure_;
};

// What a front end was told about the Outlook side. The front end reads its command line and the
// environment once and fills this in; the libraries read neither.
struct OutlookChoice {
  // The mailbox or data file: a file named on the command line, else RAVLEN_MAILBOX unless it
  // is empty.
  std::optional<std::string> mailbox;
  // RAVLEN_PST_PASSWORD: the password of a protected PST file.
  std::optional<std::string> pstPassword;
  // Whether the demo mailbox that comes with the program was asked for.
  bool demo = false;
  // The running program's folder, where the demo mailbox is looked for.
  std::string programDirectory;
  // Where a protected data file's password comes from when none is given: the terminal for the
  // command line; none for a window, which asks in a dialog of its own.
  PasswordSource askPassword;
};

// The one choice of the Outlook source for every front end: the file given (a mailbox or a data
// file, told by its signature), else the demo mailbox when asked for, else on Windows Outlook
// itself through COM; nullopt when there is none of these (no Outlook off Windows).
std::optional<OutlookSource> ChooseOutlookSource(const OutlookChoice& choice);

// Whether a folder path (as GetFolders writes it) lies in one of the folders that Outlook keeps
// for itself and hides from the person: "PersonMetadata", "Recipient Cache", "Organizational
// Contacts", "GAL Contacts", and those named by a GUID in braces. Source lists leave them out.
bool IsOutlookSystemFolder(const std::string& path);

// Connects the session. Throws ESourceSelection "Outlook is not reachable: <reason>" when it
// cannot, with the connection ended.
void ConnectSession(OutlookSession& session);

// Makes the first store of this display name current.
void SelectStoreByName(OutlookSession& session, const std::string& storeName);
// The folder at this path below the current store's root, written as GetFolders writes it or
// with a name's backslash left unescaped (storeName is for the
// message only).
TFolder FindFolder(OutlookSession& session, const std::string& storeName,
                   const std::string& folderName);

}  // namespace ravlen
