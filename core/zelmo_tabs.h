#pragma once

// The three kinds of data the main window's tabs stand for, with the server application and the
// Outlook folder kind of each.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravlen {

// The tab index of the main window: 0 address book, 1 calendar, 2 tasks.
enum class ZelmoTab : int { Addressbook = 0, Calendar = 1, Tasks = 2 };

// "Addressbook", "Calendar" or "Tasks": the application name sent to the server.
std::string ApplicationName(ZelmoTab tab);
// The Outlook folder kind of a tab: 10 contacts, 9 calendar, 13 tasks.
std::int32_t FolderKind(ZelmoTab tab);
// The tab for an Outlook folder kind; nullopt for any other kind.
std::optional<ZelmoTab> TabForFolderKind(std::int32_t kind);
// The kind for an application name exactly as ApplicationName spells it (letter case counts);
// nullopt for any other text.
std::optional<ZelmoTab> ParseApplication(std::string_view application);

}  // namespace ravlen
