#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "reader/outlook.h"

namespace ravlen {

class FolderItems;
class OutlookSession;

struct ContactField {
  std::string_view key;       // member of the server record
  std::string_view property;  // Outlook property; empty: the member is always empty
};

// The thirty record members, in the order they are written.
extern const std::array<ContactField, 30> ContactFieldMap;
// Further properties that go into the record's note, in this order.
extern const std::array<std::string_view, 48> ContactNoteProperties;

// One contact of a direct subfolder of the session's current root (index from 1) as item list
// entries: the contact, preceded by its picture when the contact's picture was saved.
TItemList ReadContactItem(const OutlookSession& session, const std::string& folderName,
                          std::int32_t index);
// The same from a folder's items that are held while the folder is read.
TItemList ReadContactItem(FolderItems& items, std::int32_t index);

// The file name part that an EntryID contributes to the picture path. Letters and digits stand
// as they are; every other byte becomes "_" and two hex digits, so the name never holds a path
// separator or "..", and two different EntryIDs never share a file.
std::string PictureNamePart(const std::string& entryId);

}  // namespace ravlen
