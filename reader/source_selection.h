#pragma once

// Choosing the Outlook source by name, for front ends that are told the store and folder rather
// than picking them from a list: the connection for one scope, a store and a folder by name.

#include <string>

#include "base/errors.h"
#include "reader/outlook.h"

namespace ravlen {

// Outlook that cannot be reached, or a store or folder that is not there. The message says
// which, and lists the names there are.
class ESourceSelection : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "ESourceSelection"; }
};

// Connects to Outlook for the life of the object and ends the connection however the scope
// ends. Throws ESourceSelection "Outlook is not reachable: <reason>" when it cannot connect.
class OutlookSession {
 public:
  OutlookSession();
  ~OutlookSession();
  OutlookSession(const OutlookSession&) = delete;
  OutlookSession& operator=(const OutlookSession&) = delete;
};

// Makes the first store of this display name current.
void SelectStoreByName(const std::string& storeName);
// The folder of this name directly below the current store's root (storeName is for the
// message only).
TFolder FindFolder(const std::string& storeName, const std::string& folderName);

}  // namespace ravlen
