#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ravlen::cli {

enum class Command { None, Stores, Folders, Read };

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
};

// A command line that cannot be carried out. command says whose help to point to.
class UsageError : public std::runtime_error {
 public:
  UsageError(const std::string& message, Command command)
      : std::runtime_error(message), command_(command) {}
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
