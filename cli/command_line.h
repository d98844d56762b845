#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "cli/command_options.h"
#include "cli/command_table.h"

namespace ravlen::cli {

// What the command line asks for. Program options stand before the command, command options
// after it.
struct CommandLine {
  ProgramOptions program;
  bool version = false;
  // Without a command the program's help, otherwise the command's.
  bool help = false;
  // nullptr only with help or version.
  const CliCommand* command = nullptr;
  // The command's own options; monostate with help or version.
  CommandOptions options;
  bool operator==(const CommandLine&) const = default;
};

// args without the program name. A command line that cannot be carried out is a usage failure
// whose text is the message and, on a line of its own, the help to look at ("Try 'ravlen-cli
// import --help'.").
Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args);

// The help text of the program: its options and a line per command of the table.
std::string ProgramHelp();

}  // namespace ravlen::cli
