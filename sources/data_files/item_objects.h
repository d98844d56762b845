#pragma once

#include <memory>
#include <optional>

#include "sources/automation/automation.h"
#include "sources/data_files/data_file.h"
#include "sources/data_files/item_time.h"
#include "sources/data_files/recurrence_blob.h"

namespace ravlen::data_files {

// What an item object is made of. A changed occurrence of a series also has the series, from
// which it takes what it does not store itself, and its entry of the series' exception list.
struct ItemSource {
  std::shared_ptr<DataFile> file;
  std::shared_ptr<const Message> message;
  std::shared_ptr<const Message> series;
  std::optional<ExceptionInfoBlob> exception;
  std::string description;  // "item 3 of "Kalender" in "x.pst"", for messages
};

AutomationObjectPtr MakeItem(ItemSource source);

}  // namespace ravlen::data_files
