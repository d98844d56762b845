/*
 * Maps each of the three main-window tabs to the application name the server knows and to its
 * Outlook folder kind, and maps either value back to a tab. Each reverse lookup tries the three
 * tabs in order and compares against the forward function, so a change to one switch carries over
 * to its reverse at once.
 */
#include "core/zelmo_tabs.h"

#include "reader/outlook.h"

namespace ravlen {

std::string ApplicationName(ZelmoTab tab) {
  switch (tab) {
    case ZelmoTab::Addressbook:
      return "Addressbook";
    case ZelmoTab::Calendar:
      return "Calendar";
    case ZelmoTab::Tasks:
      return "Tasks";
  }
  return {};
}

std::int32_t FolderKind(ZelmoTab tab) {
  switch (tab) {
    case ZelmoTab::Addressbook:
      return kFolderKindContacts;
    case ZelmoTab::Calendar:
      return kFolderKindCalendar;
    case ZelmoTab::Tasks:
      return kFolderKindTasks;
  }
  return kFolderKindOther;
}

std::optional<ZelmoTab> TabForFolderKind(std::int32_t kind) {
  for (ZelmoTab tab : {ZelmoTab::Addressbook, ZelmoTab::Calendar, ZelmoTab::Tasks}) {
    if (FolderKind(tab) == kind)
      return tab;
  }
  return std::nullopt;
}

std::optional<ZelmoTab> ParseApplication(std::string_view application) {
  for (ZelmoTab tab : {ZelmoTab::Addressbook, ZelmoTab::Calendar, ZelmoTab::Tasks}) {
    if (ApplicationName(tab) == application)
      return tab;
  }
  return std::nullopt;
}

}  // namespace ravlen
