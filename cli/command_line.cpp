#include "cli/command_line.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravlen::cli {
namespace {

constexpr std::string_view kProgramUsage =
    R"(Usage: ravlen-cli [--mailbox FILE | --demo] COMMAND [OPTIONS]

Reads Outlook's stores, folders and items without a window, and imports a folder into a
Zelmo 2.0 server.

Commands:
)";

constexpr std::string_view kProgramOptions =
    R"(
Options:
  --mailbox FILE   what stands in for Outlook in this run: an Outlook data file (.pst or
                   .ost) or a JSON mailbox file (ahead of RAVLEN_MAILBOX)
  --demo           the demo mailbox that comes with the program (also ahead of
                   RAVLEN_MAILBOX)
  --help           show this text; 'ravlen-cli COMMAND --help' shows a command's
  --version        show the version

Without --mailbox, --demo or RAVLEN_MAILBOX the commands read Outlook itself, which is only
there on Windows.

Exit status: 0 when everything was read (and imported), 1 when some items failed or an import
was stopped, 2 for a usage error, an unknown store or folder, when Outlook cannot be reached,
or when the server cannot be used.
)";

// The usage failure: the message, then the help that explains (the command's, or without one
// the program's).
Failure Usage(const std::string& message, const CliCommand* command) {
  return Fail(ErrorKind::Usage, message + "\nTry 'ravlen-cli " +
                                    (command ? std::string(command->name) + " " : "") + "--help'.");
}

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

// Whether arg is the option name, as "--name" or "--name=VALUE".
bool IsOption(std::string_view arg, std::string_view name) {
  return arg == name ||
         (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=');
}

// The value of the option at args[i] ("--name VALUE" or "--name=VALUE"); i moves past it.
Result<std::string> TakeValue(const std::vector<std::string>& args, std::size_t& i,
                              std::string_view name) {
  const std::string_view arg = args[i];
  if (arg != name) {
    return std::string(arg.substr(name.size() + 1));
  }
  if (i + 1 >= args.size()) {
    return Fail(ErrorKind::Usage, std::string(name) + " needs a value");
  }
  return args[++i];
}

// The command's options after its name: each known to the command, given once unless it may
// repeat, the required ones there and no value empty that may not be.
Result<CommandOptions> ParseCommandOptions(const CliCommand& command,
                                           const std::vector<std::string>& args, std::size_t i) {
  GivenOptions given;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const OptionSpec* matched = nullptr;
    for (const OptionSpec& spec : command.options) {
      if (spec.value.empty() ? arg == spec.name : IsOption(arg, spec.name)) {
        matched = &spec;
        break;
      }
    }
    if (matched) {
      std::string value;
      if (!matched->value.empty()) {
        Result<std::string> taken = TakeValue(args, i, matched->name);
        if (!taken) {
          return taken.failure();
        }
        value = std::move(taken).value();
      }
      if (given.Has(matched->name) && !matched->repeats) {
        return Fail(ErrorKind::Usage, std::string(matched->name) + " is given twice");
      }
      given.Add(matched->name, std::move(value));
      continue;
    }
    for (const std::string_view program : {"--mailbox", "--demo"}) {
      if (IsOption(arg, program)) {
        return Fail(ErrorKind::Usage, std::string(program) + " stands before the command");
      }
    }
    if (arg.starts_with("-")) {
      return Fail(ErrorKind::Usage,
                  "unknown option '" + std::string(arg) + "' for " + std::string(command.name));
    }
    return Fail(ErrorKind::Usage, "unexpected argument '" + std::string(arg) + "'");
  }

  for (const OptionSpec& spec : command.options) {
    const bool excused = !spec.unless.empty() && given.Has(spec.unless);
    if (spec.required && !excused && !given.Has(spec.name)) {
      return Fail(ErrorKind::Usage, std::string(command.name) + " needs " + std::string(spec.name) +
                                        " " + std::string(spec.value));
    }
  }
  for (const OptionSpec& spec : command.options) {
    const std::optional<std::string> value = given.Value(spec.name);
    if (!spec.nonEmpty.empty() && value && value->empty()) {
      return Fail(ErrorKind::Usage,
                  std::string(spec.name) + " needs " + std::string(spec.nonEmpty));
    }
  }
  return command.read(given);
}

}  // namespace

std::string ProgramHelp() {
  std::string help(kProgramUsage);
  std::string missing;  // the commands this build cannot run, said once where they would stand
  for (const CliCommand& command : Commands()) {
    if (command.available) {
      help += "  " + std::string(command.name);
      help.append(command.name.size() < 13 ? 13 - command.name.size() : 1, ' ');
      help += std::string(command.summary) + "\n";
    } else if (missing.empty()) {
      for (const CliCommand& other : Commands()) {
        if (!other.available) {
          missing += (missing.empty() ? "" : " and ") + std::string(other.name);
        }
      }
      help += "  (" + missing + " are not in this build: it has no server client)\n";
    }
  }
  return help + std::string(kProgramOptions);
}

Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::size_t i = 0;

  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (IsHelp(arg)) {
      line.help = true;
      return line;
    }
    if (arg == "--version") {
      line.version = true;
      return line;
    }
    if (IsOption(arg, "--mailbox")) {
      Result<std::string> value = TakeValue(args, i, "--mailbox");
      if (!value) {
        return Usage(value.text(), nullptr);
      }
      if (line.program.mailbox) {
        return Usage("--mailbox is given twice", nullptr);
      }
      if (value->empty()) {
        return Usage("--mailbox needs a file name", nullptr);
      }
      line.program.mailbox = std::move(value).value();
      continue;
    }
    if (arg == "--demo") {
      if (line.program.demo) {
        return Usage("--demo is given twice", nullptr);
      }
      line.program.demo = true;
      continue;
    }
    if (arg.starts_with("-")) {
      return Usage("unknown option '" + std::string(arg) + "'", nullptr);
    }
    line.command = FindCommand(arg);
    if (!line.command) {
      return Usage("unknown command '" + std::string(arg) + "'", nullptr);
    }
    if (!line.command->available) {
      return Usage("'" + std::string(arg) + "' is not in this build: it has no server client",
                   nullptr);
    }
    ++i;
    break;
  }
  if (!line.command) {
    return Usage("no command given", nullptr);
  }

  // Asking for help is never an error, whatever else the command line holds.
  for (std::size_t k = i; k < args.size(); ++k) {
    if (IsHelp(args[k])) {
      line.help = true;
      return line;
    }
  }
  if (line.program.mailbox && line.program.demo) {
    return Usage("give either --mailbox or --demo, not both", nullptr);
  }

  Result<CommandOptions> options = ParseCommandOptions(*line.command, args, i);
  if (!options) {
    return Usage(options.text(), line.command);
  }
  line.options = std::move(options).value();
  return line;
}

}  // namespace ravlen::cli
