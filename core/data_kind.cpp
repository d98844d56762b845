/*
 * Maps each DataKind to its server application name and its folder kind. The reverse lookups try
 * the three kinds in turn against the forward mappings, so both directions come from one switch
 * each.
 */
#include "core/data_kind.h"

#include "reader/outlook.h"

namespace ravlen {

std::string ApplicationName(DataKind kind) {
  switch (kind) {
    case DataKind::Addressbook:
      return "Addressbook";
    case DataKind::Calendar:
      return "Calendar";
    case DataKind::Tasks:
      return "Tasks";
  }
  // Reached only for a value outside the three enumerators; the empty name matches no application
  // in DataKindForApplication.
  return {};
}

std::int32_t FolderKind(DataKind kind) {
  switch (kind) {
    case DataKind::Addressbook:
      return kFolderKindContacts;
    case DataKind::Calendar:
      return kFolderKindCalendar;
    case DataKind::Tasks:
      return kFolderKindTasks;
  }
  // A value outside the enumerators gets kFolderKindOther.
  return kFolderKindOther;
}

std::optional<DataKind> DataKindForFolderKind(std::int32_t kind) {
  for (DataKind each : {DataKind::Addressbook, DataKind::Calendar, DataKind::Tasks}) {
    if (FolderKind(each) == kind)
      return each;
  }
  return std::nullopt;
}

std::optional<DataKind> DataKindForApplication(std::string_view application) {
  for (DataKind each : {DataKind::Addressbook, DataKind::Calendar, DataKind::Tasks}) {
    if (ApplicationName(each) == application)
      return each;
  }
  return std::nullopt;
}

}  // namespace ravlen
