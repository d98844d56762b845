#pragma once

// What each command is asked to do: its options, as the command line gave them, checked and
// typed. Each command has its own; a command sees none of another's.

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ravlen::cli {

// The program's options, before the command: where Outlook's data comes from.
struct ProgramOptions {
  std::optional<std::string> mailbox;  // --mailbox FILE
  bool demo = false;                   // --demo: the demo mailbox that comes with the program
  bool operator==(const ProgramOptions&) const = default;
};

// The server side of containers and import.
struct ServerAccess {
  std::string server;  // the whole address, "https://host/index.php"
  std::string user;
  std::chrono::milliseconds timeout{std::chrono::seconds(90)};
  bool operator==(const ServerAccess&) const = default;
};

struct StoresOptions {
  bool operator==(const StoresOptions&) const = default;
};

struct FoldersOptions {
  std::string store;
  // Also the folders that Outlook keeps for itself and hides.
  bool allFolders = false;
  bool operator==(const FoldersOptions&) const = default;
};

struct ReadOptions {
  std::string store;
  std::string folder;
  std::optional<std::string> output;
  bool operator==(const ReadOptions&) const = default;
};

struct ContainersOptions : ServerAccess {
  std::string application;  // Addressbook, Calendar or Tasks
  bool deleted = false;
  bool operator==(const ContainersOptions&) const = default;
};

// import --all: --map "FOLDER=TARGET", an Outlook folder's path and the server folder it goes to.
// The path may be empty: the folder whose name is empty, at the store's top.
struct FolderMap {
  std::string folder;
  std::string target;
  bool operator==(const FolderMap&) const = default;
};

struct ImportCommandOptions : ServerAccess {
  std::string store;
  std::string folder;  // empty with --all
  // Exactly one of targetName and targetId, but with --all neither.
  std::optional<std::string> targetName;
  std::optional<std::string> targetId;
  bool shared = false;
  bool ignoreDuplicates = false;
  std::optional<std::string> log;
  bool dryRun = false;
  // Send the entries that the journal shows arrived before too.
  bool again = false;
  // Use no import journal: nothing is skipped and nothing noted.
  bool noJournal = false;
  // Every importable folder of the store in place of --folder, each into its --map target or
  // the first personal server folder of its kind.
  bool all = false;
  // With --all, also the folders that Outlook keeps for itself and hides; a --map takes such a
  // folder without it.
  bool allFolders = false;
  std::vector<FolderMap> maps;
  bool operator==(const ImportCommandOptions&) const = default;
};

struct JournalOptions {
  // The target whose lines to drop, as the list names it.
  std::optional<std::string> forget;
  bool operator==(const JournalOptions&) const = default;
};

// One command's options; monostate where no command is given (the program's help or version).
using CommandOptions = std::variant<std::monostate, StoresOptions, FoldersOptions, ReadOptions,
                                    ContainersOptions, ImportCommandOptions, JournalOptions>;

}  // namespace ravlen::cli
