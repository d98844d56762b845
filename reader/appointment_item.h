#pragma once

#include <cstdint>
#include <string>

namespace ravlen {

class FolderItems;
class OutlookSession;

// One appointment of a direct subfolder of the session's current root (index from 1) as item list
// text: its record, then for a series one record per changed occurrence, separated by CR LF. A
// cancelled meeting gives the empty text.
std::string ReadAppointmentItem(const OutlookSession& session, const std::string& folderName,
                                std::int32_t index);
// The same from a folder's items that are held while the folder is read.
std::string ReadAppointmentItem(FolderItems& items, std::int32_t index);

// The day codes of a day-of-week mask, Saturday first: 42 gives "FR,WE,MO".
std::string DayMaskText(std::int32_t mask);

}  // namespace ravlen
