#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace ravlen::cli {

enum class Command { None, Stores, Folders, Read, Containers, Import, Journal };

// import --all: --map "FOLDER=TARGET", an Outlook folder's path and the server folder it goes to.
struct FolderMap {
  std::string folder;
  std::string target;
};

// What the command line asks for. Program options stand before the command, command options
// after it.
struct CommandLine {
  std::optional<std::string> mailbox;
  bool version = false;
  // With Command::None the program's help, otherwise the command's.
  bool help = false;
  Command command = Command::None;
  std::string store;
  std::string folder;
  std::optional<std::string> output;

  // The server side: containers and import.
  std::string server;  // the whole address, "https://host/index.php"
  std::string user;
  std::chrono::milliseconds timeout{std::chrono::seconds(90)};
  // containers
  std::string application;  // Addressbook, Calendar or Tasks
  bool deleted = false;
  // import: exactly one of targetName and targetId
  std::optional<std::string> targetName;
  std::optional<std::string> targetId;
  bool shared = false;
  bool ignoreDuplicates = false;
  std::optional<std::string> log;
  bool dryRun = false;
  // import: send the entries that the journal shows arrived before too
  bool again = false;
  // import: every importable folder of the store in place of --folder, each into its --map
  // target or the first personal server folder of its kind
  bool all = false;
  std::vector<FolderMap> maps;
  // journal: the target whose lines to drop, as the list names it
  std::optional<std::string> forget;
};

// A command line that cannot be carried out. command says whose help to point to.
class UsageError : public Exception {
 public:
  UsageError(const std::string& message, Command command)
      : Exception(message, ErrorKind::Usage), command_(command) {}
  std::string ClassName() const override { return "UsageError"; }
  Command command() const { return command_; }

 private:
  Command command_;
};

// args without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string_view CommandName(Command command);
// The help text of the program (Command::None) or of one command.
std::string_view HelpText(Command command);

}  // namespace ravlen::cli
