#pragma once

// The parts of an item that are objects of their own: attachments, and the recurrence pattern
// with its exceptions.
#include <cstdint>
#include <memory>
#include <vector>

#include "sources/automation/automation.h"
#include "sources/data_files/data_file.h"
#include "sources/data_files/recurrence_blob.h"

namespace ravlen::data_files {

// One entry of a pattern's Exceptions: a deleted occurrence has no item.
struct ExceptionEntry {
  OleDate originalDate;
  bool deleted = false;
  AutomationObjectPtr item;
};

// An attachment; the flagged contact photo is called "ContactPicture.jpg", as Outlook calls it.
AutomationObjectPtr MakeAttachment(std::shared_ptr<DataFile> file, std::uint32_t messageId,
                                   const Attachment& attachment);

AutomationObjectPtr MakeRecurrencePattern(const OutlookRecurrence& pattern,
                                          std::vector<ExceptionEntry> exceptions);

}  // namespace ravlen::data_files
