#pragma once

#include <cstdint>
#include <string>

#include "reader/outlook.h"

namespace ravlen {

class FolderItems;
class OutlookSession;

// One task of a direct subfolder of the session's current root (index from 1) as its entry.
TItemList ReadTaskItem(const OutlookSession& session, const std::string& folderName,
                       std::int32_t index);
// The same from a folder's items that are held while the folder is read.
TItemList ReadTaskItem(FolderItems& items, std::int32_t index);

}  // namespace ravlen
