#pragma once

// The three kinds of data an import moves, with the server application and the Outlook folder
// kind of each. The window's tabs show them (main_window_logic.h) but are not them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravlen {

// Named after the server application that holds each kind.
enum class DataKind { Addressbook, Calendar, Tasks };

// "Addressbook", "Calendar" or "Tasks": the application name sent to the server.
std::string ApplicationName(DataKind kind);
// The Outlook folder kind: 10 contacts, 9 calendar, 13 tasks.
std::int32_t FolderKind(DataKind kind);
// The data kind of an Outlook folder kind; nullopt for any other kind.
std::optional<DataKind> DataKindForFolderKind(std::int32_t kind);
// The data kind of an application name as ApplicationName spells it; nullopt for any other text.
std::optional<DataKind> DataKindForApplication(std::string_view application);

}  // namespace ravlen
