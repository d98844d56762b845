#include "cli/command_line.h"

#include <array>
#include <utility>

namespace ravlen::cli {
namespace {

constexpr std::string_view kProgramHelp =
    R"(Usage: ravlen-cli [--mailbox FILE] COMMAND [OPTIONS]

Reads Outlook's stores, folders and items without a window.

Commands:
  stores    list the stores, one name per line
  folders   list the folders directly below a store's root, with kind and item count
  read      read one folder into the item list

Options:
  --mailbox FILE   the mailbox file that stands in for Outlook in this run (ahead of
                   RAVLEN_MAILBOX; without both, the demo mailbox)
  --help           show this text; 'ravlen-cli COMMAND --help' shows a command's
  --version        show the version

Exit status: 0 when everything was read, 1 when some items failed, 2 for a usage error, an
unknown store or folder, or when Outlook cannot be reached.
)";

constexpr std::string_view kStoresHelp =
    R"(Usage: ravlen-cli [--mailbox FILE] stores

Lists Outlook's stores, one name per line, in Outlook's order.
)";

constexpr std::string_view kFoldersHelp =
    R"(Usage: ravlen-cli [--mailbox FILE] folders --store NAME

Lists the folders directly below the root of the store NAME, one per line: the folder's name,
a TAB, its kind (contacts, calendar, tasks or other), a TAB, its number of items.

Options:
  --store NAME   the store, by its exact name as 'stores' lists it
)";

constexpr std::string_view kReadHelp =
    R"(Usage: ravlen-cli [--mailbox FILE] read --store NAME --folder NAME [--output FILE]

Reads every item of a folder into the item list and writes the list, one entry per line
(UTF-8, LF): a record "label=body", a picture "label(Bild)=path of a JPEG file" before its
contact, and an empty line where a cancelled changed occurrence leaves one. The picture files
stay in the temporary folder, since the list names them.

Status texts and progress go to standard error. An item that cannot be read is reported there
as "Zeile N, Fehler CLASS: MESSAGE", and reading goes on with the next item.

Options:
  --store NAME    the store, by its exact name as 'stores' lists it
  --folder NAME   the folder, by its exact name as 'folders' lists it
  --output FILE   write the item list to FILE instead of standard output
)";

struct OptionValue {
  std::string_view name;
  std::string* target;
  bool seen = false;
};

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

Command CommandFromName(std::string_view name) {
  if (name == "stores") {
    return Command::Stores;
  }
  if (name == "folders") {
    return Command::Folders;
  }
  if (name == "read") {
    return Command::Read;
  }
  return Command::None;
}

// "--name VALUE" or "--name=VALUE". Returns false when arg is not this option.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
               Command command, std::string& value) {
  const std::string_view arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) {
      throw UsageError(std::string(name) + " needs a value", command);
    }
    value = args[++i];
    return true;
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

std::string_view CommandName(Command command) {
  switch (command) {
    case Command::Stores:
      return "stores";
    case Command::Folders:
      return "folders";
    case Command::Read:
      return "read";
    case Command::None:
      break;
  }
  return "";
}

std::string_view HelpText(Command command) {
  switch (command) {
    case Command::Stores:
      return kStoresHelp;
    case Command::Folders:
      return kFoldersHelp;
    case Command::Read:
      return kReadHelp;
    case Command::None:
      break;
  }
  return kProgramHelp;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::size_t i = 0;

  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string value;
    if (IsHelp(arg)) {
      line.help = true;
      return line;
    }
    if (arg == "--version") {
      line.version = true;
      return line;
    }
    if (TakeValue(args, i, "--mailbox", Command::None, value)) {
      if (line.mailbox) {
        throw UsageError("--mailbox is given twice", Command::None);
      }
      if (value.empty()) {
        throw UsageError("--mailbox needs a file name", Command::None);
      }
      line.mailbox = value;
      continue;
    }
    if (arg.starts_with("-")) {
      throw UsageError("unknown option '" + std::string(arg) + "'", Command::None);
    }
    line.command = CommandFromName(arg);
    if (line.command == Command::None) {
      throw UsageError("unknown command '" + std::string(arg) + "'", Command::None);
    }
    ++i;
    break;
  }
  if (line.command == Command::None) {
    throw UsageError("no command given", Command::None);
  }

  const Command command = line.command;
  std::string output;
  std::array options = {OptionValue{"--store", &line.store}, OptionValue{"--folder", &line.folder},
                        OptionValue{"--output", &output}};
  // Which of them this command takes.
  const std::size_t taken = command == Command::Stores ? 0 : command == Command::Folders ? 1 : 3;

  // Asking for help is never an error, whatever else the command line holds.
  for (std::size_t k = i; k < args.size(); ++k) {
    if (IsHelp(args[k])) {
      line.help = true;
      return line;
    }
  }

  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    bool matched = false;
    for (std::size_t k = 0; k < taken && !matched; ++k) {
      std::string value;
      if (TakeValue(args, i, options[k].name, command, value)) {
        if (options[k].seen) {
          throw UsageError(std::string(options[k].name) + " is given twice", command);
        }
        options[k].seen = true;
        *options[k].target = std::move(value);
        matched = true;
      }
    }
    if (matched) {
      continue;
    }
    if (arg == "--mailbox" || arg.starts_with("--mailbox=")) {
      throw UsageError("--mailbox stands before the command", command);
    }
    if (arg.starts_with("-")) {
      throw UsageError(
          "unknown option '" + std::string(arg) + "' for " + std::string(CommandName(command)),
          command);
    }
    throw UsageError("unexpected argument '" + std::string(arg) + "'", command);
  }

  for (std::size_t k = 0; k < taken && k < 2; ++k) {
    if (!options[k].seen) {
      throw UsageError(
          std::string(CommandName(command)) + " needs " + std::string(options[k].name) + " NAME",
          command);
    }
  }
  if (options[2].seen) {
    if (output.empty()) {
      throw UsageError("--output needs a file name", command);
    }
    line.output = std::move(output);
  }
  return line;
}

}  // namespace ravlen::cli
