#pragma once

#include <cstdint>
#include <string>

#include "reader/outlook.h"

namespace ravlen {

class FolderItems;
class OutlookSession;

// One appointment of a direct subfolder of the session's current root (index from 1) as item list
// entries: its event, then for a series one entry per changed occurrence, which names the series
// and its original date. A cancelled changed occurrence leaves an empty entry unless it is the
// last; a cancelled meeting gives no entry.
TItemList ReadAppointmentItem(const OutlookSession& session, const std::string& folderName,
                              std::int32_t index);
// The same from a folder's items that are held while the folder is read.
TItemList ReadAppointmentItem(FolderItems& items, std::int32_t index);

// The day codes of a day-of-week mask, Saturday first: 42 gives "FR,WE,MO".
std::string DayMaskText(std::int32_t mask);

}  // namespace ravlen
