#pragma once

// The commands of ravlen-cli, each an object with its name, its options, its help and its run,
// in one table: the command line is parsed, the help written and the command run from it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cli/command_context.h"
#include "cli/command_options.h"

namespace ravlen::cli {

// One option of a command, as the parser and the help know it.
struct OptionSpec {
  std::string_view name{};  // "--store"
  // What the help calls the value ("NAME"); empty for a switch without a value.
  std::string_view value{};
  bool required = false;
  // Not required when this other option is given (import's --folder with --all).
  std::string_view unless{};
  // What an empty value would lack, "a file name": such a value is refused ("--log needs a file
  // name"), since an empty --log= would silently mean no log.
  std::string_view nonEmpty{};
  // May be given more than once; every value is kept.
  bool repeats = false;
};

// The option values of one command line, by option name, as given.
class GivenOptions {
 public:
  void Add(std::string_view name, std::string value);
  bool Has(std::string_view name) const;
  // The value of an option given once; nullopt when it is not given.
  std::optional<std::string> Value(std::string_view name) const;
  // Every value of an option that may repeat, in the order given.
  std::vector<std::string> Values(std::string_view name) const;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

struct CliCommand {
  std::string_view name;
  // Its line in the program's help.
  std::string_view summary;
  std::string_view help;
  // In the order in which a missing one is reported.
  std::vector<OptionSpec> options;
  // False where this build cannot run it (the server commands without a server client).
  bool available = true;
  // The command's own options from the values given: what they mean and how they combine. The
  // failure's text is the usage error's message.
  std::function<Result<CommandOptions>(const GivenOptions&)> read;
  // Carries the command out; returns the exit status. Throws CommandError and the reader's
  // errors.
  std::function<int(const CommandOptions&, const CommandContext&)> run;
};

// Every command, in the order the program's help lists them.
const std::vector<CliCommand>& Commands();
// The command of this name; nullptr when there is none.
const CliCommand* FindCommand(std::string_view name);

}  // namespace ravlen::cli
