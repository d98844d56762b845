/*
 * Turns the ravlen-cli arguments, without the program name, into a CommandLine, and throws
 * UsageError for anything that cannot be carried out. ParseCommandLine reads program options up to
 * the command word and scans the rest for a help flag. It then matches each remaining argument
 * against the command's OptionSpec list from OptionsOf and gathers values in a map by option name.
 * Only after all arguments are consumed does it check required options, copy values into the
 * CommandLine and enforce import's rules for combining --all, --map, --target, --target-id and
 * --shared. HelpText and CommandName map a Command back to its help and its word.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <utility>

#include "core/zelmo_tabs.h"
#include "reader/folder_path.h"

namespace ravlen::cli {
namespace {

// The program help is three adjacent raw literals joined at compile time. The middle one depends
// on RAVLEN_CLI_SERVER_CLIENT, the same switch under which ParseCommandLine refuses containers and
// import, so the listed commands match what this build accepts.
constexpr std::string_view kProgramHelp =
    R"(Usage: ravlen-cli [--mailbox FILE] COMMAND [OPTIONS]

Reads Outlook's stores, folders and items without a window, and imports a folder into a
Zelmo 2.0 server.

Commands:
  stores       list the stores, one name per line
  folders      list a store's folders at every depth, with kind and item count
  read         read one folder into the item list
)"
#if RAVLEN_CLI_SERVER_CLIENT
    R"(  containers   list the server's folders of one kind, with id and rights
  import       read one folder and import it into a server folder
)"
#else
    R"(  (containers and import are not in this build: it has no server client)
)"
#endif
    R"(  journal      list what the import journal holds per server folder, or forget a folder

Options:
  --mailbox FILE   what stands in for Outlook in this run: an Outlook data file (.pst or
                   .ost) or a JSON mailbox file (ahead of RAVLEN_MAILBOX; without both,
                   the demo mailbox)
  --help           show this text; 'ravlen-cli COMMAND --help' shows a command's
  --version        show the version

Exit status: 0 when everything was read (and imported), 1 when some items failed or an import
was stopped, 2 for a usage error, an unknown store or folder, when Outlook cannot be reached,
or when the server cannot be used.
)";

constexpr std::string_view kStoresHelp =
    R"(Usage: ravlen-cli [--mailbox FILE] stores

Lists Outlook's stores, one name per line, in Outlook's order.
)";

// The escapes described here are the ones ParseMap keeps: it copies "\/" and "\\" into a --map
// folder unchanged.
constexpr std::string_view kFoldersHelp =
    R"(Usage: ravlen-cli [--mailbox FILE] folders --store NAME

Lists every folder of the store NAME at every depth, each before the folders inside it, one
per line: the folder's path, a TAB, its kind (contacts, calendar, tasks or other), a TAB, its
number of items (for a folder that cannot be counted: "damaged: " and the reason; the status
is then 1).

A path is the folder's name below the store's top, after the names of the folders it is in,
each followed by "/": "Kalender/Feiertage". A "/" inside a folder's own name is written "\/"
and a backslash "\\": the folder "2019/2020" inside "Kalender" is "Kalender/2019\/2020". A
backslash before any other character stands for itself.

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
  --folder NAME   the folder, by its path as 'folders' lists it ("Kalender/Feiertage")
  --output FILE   write the item list to FILE instead of standard output
)";

constexpr std::string_view kContainersHelp =
    R"(Usage: ravlen-cli containers --server URL --user NAME
                           --application Addressbook|Calendar|Tasks [--deleted]
                           [--timeout SECONDS]

Logs in to the Zelmo 2.0 server and lists its folders of one kind: the personal ones, then the
shared ones, one per line: personal or shared, a TAB, the folder's id, a TAB, its rights (add
when records may be added, else nothing), a TAB, its name. Deleted folders only with --deleted.

The password is taken from the environment variable RAVLEN_PASSWORD; without it, it is
asked for on the terminal (without echo), or read as one line from standard input when that is
not a terminal. It is never taken from the command line.

Options:
  --server URL          the server's whole address, for example https://host/index.php
  --user NAME           the user name
  --application NAME    Addressbook, Calendar or Tasks
  --deleted             list deleted folders too
  --timeout SECONDS     how long to wait for the server to answer (default 90)
)";

// The "help" delimiter lets the text hold the sequence )" found in "(siehe Protokoll)",". That
// sequence would close a plain R"( literal early.
constexpr std::string_view kImportHelp =
    R"help(Usage: ravlen-cli [--mailbox FILE] import --server URL --user NAME --store NAME
                  --folder NAME (--target NAME | --target-id ID) [--shared]
                  [--ignore-duplicates] [--log FILE] [--dry-run] [--again]
                  [--timeout SECONDS]
       ravlen-cli [--mailbox FILE] import --server URL --user NAME --store NAME
                  --all [--map "FOLDER=TARGET"]... [--shared]
                  [--ignore-duplicates] [--log FILE] [--dry-run] [--again]
                  [--timeout SECONDS]

Reads an Outlook folder as 'read' does and imports every entry into a folder of the Zelmo 2.0
server: contacts with their pictures into an address book, calendar items into a calendar,
tasks into a task list; the folder's kind chooses which.

With --all every contacts, calendar and tasks folder of the store is imported, subfolders
included, one after the other in the order 'folders' lists them; folders of other kinds are
left out. Each goes into the server folder that a --map names for it, else into the first
personal server folder of its kind that is not deleted and lets you add records. A folder
without such a server folder is not imported (said on standard error) and the others go on.
After each folder one line goes to standard output, for example "Kalender/Feiertage ->
Kalender: 160 Einträge nach Zelmo 2.0 importiert" (or "FOLDER: nicht importiert"), and at the
end one line for the whole store: "Insgesamt: " and the sum in the same words. Ctrl-C stops
the current folder, and no further folder is started.

Every entry that the server confirms is noted in the import journal. An entry that the journal
shows in the same server folder already is skipped (a contact's picture with its contact), so
an import that was stopped or partly failed can simply be run again: it sends what did not
arrive. --again sends every entry all the same.

Progress goes to standard error (a bar on a terminal, otherwise one line per entry), and so
does every entry that fails, one line each; the import goes on with the next entry. The
summary goes to standard output: "N Einträge nach Zelmo 2.0 importiert" when every entry
arrived, else for example "5 von 33 Einträgen nach Zelmo 2.0 importiert, 28 fehlgeschlagen
(siehe Protokoll)", with ", K übersprungen, bereits importiert" for skipped entries. Ctrl-C
stops the import after the current entry; a second Ctrl-C ends the program at once. At the end
the program logs out and removes the picture files that the read left in the temporary folder.

The password is taken from the environment variable RAVLEN_PASSWORD; without it, it is
asked for on the terminal (without echo), or read as one line from standard input when that is
not a terminal. It is never taken from the command line.

Options:
  --server URL          the server's whole address, for example https://host/index.php
  --user NAME           the user name
  --store NAME          the Outlook store, by its exact name as 'stores' lists it
  --folder NAME         the Outlook folder, by its path as 'folders' lists it
  --target NAME         the first personal server folder of that name that is not deleted
  --shared              with --target or --map: the first shared one instead
  --target-id ID        the server folder with this id, as 'containers' lists it
  --all                 every contacts, calendar and tasks folder of the store, in place of
                        --folder and --target
  --map FOLDER=TARGET   with --all: the folder FOLDER (its path as 'folders' lists it) goes
                        into the server folder named TARGET, found as --target finds it; may
                        be given once per folder. A "=" inside FOLDER is written "\="
  --ignore-duplicates   do not ask the server to refuse contacts it already has
  --log FILE            write the import log to FILE (lines end with CR LF) when it has lines;
                        with --all one file, each folder's lines below a line "FOLDER ->
                        TARGET"
  --dry-run             send nothing that stores: print every record that would be sent, with
                        the placeholders for pictures and series left in place, and a line
                        "skip TAB NAME" for each entry that the journal shows arrived
  --again               also send the entries that the journal shows arrived before
  --timeout SECONDS     how long to wait for the server to answer (default 90)

Exit status: 0 when every item was read and every entry stored or skipped, 1 when some failed
or the import was stopped, 2 for a usage error, an unknown store or folder, a folder of another
kind, a login or server version that fails, or a target folder that cannot be used. With --all
a folder that cannot be read or has no target folder makes the status 1, and a --map that
names no contacts, calendar or tasks folder of the store is a usage error.
)help";

constexpr std::string_view kJournalHelp =
    R"(Usage: ravlen-cli journal [--forget TARGET]

Lists what the import journal holds, one line per server folder that entries were imported
into: the target "SERVER#ACCOUNT/FOLDER ID", a TAB, the number of entries, a TAB, the time of
the first and, after another TAB, of the last (local time, YYYY-MM-DDThh:mm:ss).

The journal is the file journal.jsonl in $XDG_STATE_HOME/ravlen/ (else
~/.local/state/ravlen/; on Windows %LOCALAPPDATA%\Ravlen\). 'import' notes there every entry
that the server confirmed, and skips such entries when it runs into that folder again.

Options:
  --forget TARGET   drop the journal's lines of TARGET, exactly as the list names it: after the
                    server folder was emptied or deleted, its entries are imported again
)";

// One option a command accepts, spelled with its leading dashes. An empty value makes it a switch
// that matches only its exact spelling; otherwise TakeValue accepts "--name VALUE" or
// "--name=VALUE".
struct OptionSpec {
  std::string_view name;
  // What the help calls the value; empty for an option without a value.
  std::string_view value;
  // Checked only after every argument is read, so the first missing one in list order is the one
  // reported. --folder is excused when --all was given.
  bool required = false;
};

// The options of each command, in the order in which a missing one is reported.
std::vector<OptionSpec> OptionsOf(Command command) {
  // Stores and the no-command case accept no options, so any argument after "stores" ends as an
  // unknown option or an unexpected argument. The return after the switch covers a value outside
  // the listed enumerators.
  switch (command) {
    case Command::Stores:
    case Command::None:
      return {};
    case Command::Folders:
      return {{"--store", "NAME", true}};
    case Command::Read:
      return {{"--store", "NAME", true}, {"--folder", "NAME", true}, {"--output", "FILE"}};
    case Command::Containers:
      return {{"--server", "URL", true},
              {"--user", "NAME", true},
              {"--application", "NAME", true},
              {"--deleted", ""},
              {"--timeout", "SECONDS"}};
    // For import with no options at all, the first error is "import needs --server URL", since
    // required options are checked in this order.
    case Command::Import:
      // --folder is not needed with --all; --map, which may repeat, is taken apart.
      return {{"--server", "URL", true},
              {"--user", "NAME", true},
              {"--store", "NAME", true},
              {"--folder", "NAME", true},
              {"--target", "NAME"},
              {"--target-id", "ID"},
              {"--shared", ""},
              {"--ignore-duplicates", ""},
              {"--log", "FILE"},
              {"--dry-run", ""},
              {"--again", ""},
              {"--timeout", "SECONDS"},
              {"--all", ""}};
    case Command::Journal:
      return {{"--forget", "TARGET"}};
  }
  return {};
}

// Seconds as a decimal number ("90", "0.5"), more than 0 and at most a day.
std::chrono::milliseconds ParseTimeout(const std::string& text, Command command) {
  // std::stod reports how many characters it used. An exception from it, for text that is no
  // number or is out of double's range, is folded into used = 0, so both cases lead to the same
  // usage error.
  std::size_t used = 0;
  double seconds = 0;
  try {
    seconds = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The test used != text.size() rejects trailing text such as "90s". The negated !(seconds > 0)
  // also rejects NaN, which a plain seconds <= 0 would let pass. "inf" fails the upper bound of
  // 86400 seconds, one day.
  if (used == 0 || used != text.size() || !(seconds > 0) || seconds > 86400) {
    throw UsageError("--timeout needs a number of seconds above 0, not '" + text + "'", command);
  }
  // Rounds to whole milliseconds, with at least 1: "0.5" gives 500 ms, and "0.0001" rounds to 0
  // and becomes 1 ms, so an accepted timeout is never zero.
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

// "-h" counts as help wherever "--help" does, both before and after the command word.
bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

// Matches exact, case-sensitive words. Anything else gives Command::None, which ParseCommandLine
// reports as an unknown command.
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
  if (name == "containers") {
    return Command::Containers;
  }
  if (name == "import") {
    return Command::Import;
  }
  if (name == "journal") {
    return Command::Journal;
  }
  return Command::None;
}

// "--name VALUE" or "--name=VALUE". Returns false when arg is not this option.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
               Command command, std::string& value) {
  // i is the caller's index. With the separate form it is advanced past the value, so the caller's
  // loop continues after both arguments. The next argument is taken as the value whatever it looks
  // like, so "--store --folder" gives the store name "--folder".
  const std::string_view arg = args[i];
  if (arg == name) {
    // Only the last argument can lack its value.
    if (i + 1 >= args.size()) {
      throw UsageError(std::string(name) + " needs a value", command);
    }
    value = args[++i];
    return true;
  }
  // The size test and the '=' check keep "--storex" from matching "--store". "--store=" does
  // match, with an empty value, which callers reject where an empty one makes no sense.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

// "FOLDER=TARGET", split at the first "=" that is not written "\=".
FolderMap ParseMap(const std::string& text, Command command) {
  // Builds the folder side character by character up to the first unescaped "=", then takes
  // everything after it verbatim as the target, further "=" included. Example: "Alt\=Neu=Kalender"
  // gives folder "Alt=Neu" and target "Kalender", while "Kalender/2019\/2020=Privat" keeps the
  // "\/" in the folder.
  FolderMap map;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that is the last character has nothing to escape, so it falls through to the
    // plain branch and stays in the folder.
    if (text[i] == '\\' && i + 1 < text.size()) {
      // The path's own escapes ("\/", "\\") stay as 'folders' writes them.
      if (text[i + 1] != '=') {
        map.folder += '\\';
      }
      // The pre-increment consumes the escaped character, so a "\=" never reaches the split
      // branch.
      map.folder += text[++i];
    } else if (text[i] == '=') {
      map.target = text.substr(i + 1);
      // Both sides must be non-empty here. "=Kalender" and "Kalender=" both end at the usage
      // error, as does text with no unescaped "=".
      if (!map.folder.empty() && !map.target.empty()) {
        // The folder goes through NormalFolderPath before it is returned, and the duplicate check
        // in ParseCommandLine compares these results.
        map.folder = NormalFolderPath(map.folder);
        return map;
      }
      break;
    } else {
      map.folder += text[i];
    }
  }
  throw UsageError("--map needs FOLDER=TARGET, not '" + text + "'", command);
}

}  // namespace

// Command::None has no word and gives an empty string.
std::string_view CommandName(Command command) {
  switch (command) {
    case Command::Stores:
      return "stores";
    case Command::Folders:
      return "folders";
    case Command::Read:
      return "read";
    case Command::Containers:
      return "containers";
    case Command::Import:
      return "import";
    case Command::Journal:
      return "journal";
    case Command::None:
      break;
  }
  return "";
}

// Command::None, used when no command was recognised, gives the program's help.
std::string_view HelpText(Command command) {
  switch (command) {
    case Command::Stores:
      return kStoresHelp;
    case Command::Folders:
      return kFoldersHelp;
    case Command::Read:
      return kReadHelp;
    case Command::Containers:
      return kContainersHelp;
    case Command::Import:
      return kImportHelp;
    case Command::Journal:
      return kJournalHelp;
    case Command::None:
      break;
  }
  return kProgramHelp;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::size_t i = 0;

  // The first loop reads program options up to the command word. i is kept across both loops, so
  // the option loop starts right after that word.
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string value;
    // --help and --version return at once, before any command is needed and whatever follows them.
    if (IsHelp(arg)) {
      line.help = true;
      return line;
    }
    if (arg == "--version") {
      line.version = true;
      return line;
    }
    if (TakeValue(args, i, "--mailbox", Command::None, value)) {
      // A second --mailbox, in either spelling, is an error rather than a replacement.
      if (line.mailbox) {
        throw UsageError("--mailbox is given twice", Command::None);
      }
      // "--mailbox=" passes TakeValue with an empty value and is stopped here.
      if (value.empty()) {
        throw UsageError("--mailbox needs a file name", Command::None);
      }
      line.mailbox = value;
      continue;
    }
    // Any other dash argument before the command is unknown here, including command options given
    // too early.
    if (arg.starts_with("-")) {
      throw UsageError("unknown option '" + std::string(arg) + "'", Command::None);
    }
    line.command = CommandFromName(arg);
    if (line.command == Command::None) {
      throw UsageError("unknown command '" + std::string(arg) + "'", Command::None);
    }
#if !RAVLEN_CLI_SERVER_CLIENT
    if (line.command == Command::Containers || line.command == Command::Import) {
      throw UsageError("'" + std::string(arg) + "' is not in this build: it has no server client",
                       Command::None);
    }
#endif
    // Steps past the command word so the option loop below does not see it again.
    ++i;
    break;
  }
  // Reached with no arguments at all, or with only --mailbox options.
  if (line.command == Command::None) {
    throw UsageError("no command given", Command::None);
  }

  const Command command = line.command;

  // Asking for help is never an error, whatever else the command line holds.
  for (std::size_t k = i; k < args.size(); ++k) {
    if (IsHelp(args[k])) {
      line.help = true;
      return line;
    }
  }

  const std::vector<OptionSpec> specs = OptionsOf(command);
  std::map<std::string_view, std::string> given;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const OptionSpec* matched = nullptr;
    std::string value;
    // --map is not in OptionsOf's list because it may repeat; it is matched first, and only for
    // import. Folders are compared after ParseMap has normalised them, so two spellings of one
    // path are caught as a duplicate.
    if (command == Command::Import && TakeValue(args, i, "--map", command, value)) {
      FolderMap map = ParseMap(value, command);
      for (const FolderMap& earlier : line.maps) {
        if (earlier.folder == map.folder) {
          throw UsageError("--map names the folder '" + map.folder + "' twice", command);
        }
      }
      line.maps.push_back(std::move(map));
      continue;
    }
    for (const OptionSpec& spec : specs) {
      // A switch matches only its exact spelling, so "--deleted=yes" is not matched and ends as an
      // unknown option. For an option with a value, TakeValue may advance i past that value.
      if (spec.value.empty() ? arg == spec.name : TakeValue(args, i, spec.name, command, value)) {
        matched = &spec;
        break;
      }
    }
    if (matched) {
      // emplace keeps the first value and reports false for a repeat, which becomes an error
      // instead of letting a later value win. The keys are views of names in specs, which lives
      // until the function returns.
      if (!given.emplace(matched->name, std::move(value)).second) {
        throw UsageError(std::string(matched->name) + " is given twice", command);
      }
      continue;
    }
    // Checked after the command's own options, so a --mailbox placed after the command gets a
    // message saying where it belongs rather than "unknown option".
    if (arg == "--mailbox" || arg.starts_with("--mailbox=")) {
      throw UsageError("--mailbox stands before the command", command);
    }
    if (arg.starts_with("-")) {
      throw UsageError(
          "unknown option '" + std::string(arg) + "' for " + std::string(CommandName(command)),
          command);
    }
    // A plain word after the command, such as a second command, is never accepted.
    throw UsageError("unexpected argument '" + std::string(arg) + "'", command);
  }

  for (const OptionSpec& spec : specs) {
    // --folder is the only required option that can be excused, and only when --all was given.
    const bool optional = spec.name == "--folder" && given.contains("--all");
    if (spec.required && !optional && !given.contains(spec.name)) {
      throw UsageError(std::string(CommandName(command)) + " needs " + std::string(spec.name) +
                           " " + std::string(spec.value),
                       command);
    }
  }
  // Returns a copy of the stored value, or nullopt for an option that was not given or is not in
  // this command's list.
  const auto take = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = given.find(name);
    if (found == given.end()) {
      return std::nullopt;
    }
    return found->second;
  };
  // A file name or target may not be empty: an empty --log= would silently mean no log.
  const auto takeNonEmpty = [&](std::string_view name,
                                std::string_view what) -> std::optional<std::string> {
    std::optional<std::string> value = take(name);
    if (value && value->empty()) {
      throw UsageError(std::string(name) + " needs " + std::string(what), command);
    }
    return value;
  };

  // Options that do not belong to the command never enter the map, so their fields get empty
  // strings, false or nullopt.
  line.store = take("--store").value_or("");
  line.folder = take("--folder").value_or("");
  line.output = takeNonEmpty("--output", "a file name");
  line.server = take("--server").value_or("");
  line.user = take("--user").value_or("");
  line.application = take("--application").value_or("");
  line.deleted = given.contains("--deleted");
  line.targetName = takeNonEmpty("--target", "a folder name");
  line.targetId = takeNonEmpty("--target-id", "an id");
  line.shared = given.contains("--shared");
  line.ignoreDuplicates = given.contains("--ignore-duplicates");
  line.log = takeNonEmpty("--log", "a file name");
  line.dryRun = given.contains("--dry-run");
  line.again = given.contains("--again");
  line.all = given.contains("--all");
  line.forget = takeNonEmpty("--forget", "a target as 'journal' lists it");
  // The timeout is parsed only after the required check, so a missing option is reported before a
  // bad timeout. Without --timeout, line.timeout keeps its default.
  if (const auto timeout = take("--timeout")) {
    line.timeout = ParseTimeout(*timeout, command);
  }

  // ParseApplication decides which names are accepted, and this check applies only to containers.
  if (command == Command::Containers && !ParseApplication(line.application)) {
    throw UsageError(
        "--application is Addressbook, Calendar or Tasks, not '" + line.application + "'", command);
  }
  // With --all, targets come only from --map. So --target and --target-id are refused, and
  // --shared needs at least one --map to apply to.
  if (command == Command::Import && line.all) {
    if (given.contains("--folder")) {
      throw UsageError("give either --folder or --all, not both", command);
    }
    if (line.targetName || line.targetId) {
      throw UsageError("--all chooses the target per folder: use --map FOLDER=TARGET", command);
    }
    if (line.shared && line.maps.empty()) {
      throw UsageError("--shared goes with --target NAME or --map FOLDER=TARGET", command);
    }
  } else if (command == Command::Import) {
    if (!line.maps.empty()) {
      throw UsageError("--map goes with --all", command);
    }
    if (line.targetName && line.targetId) {
      throw UsageError("give either --target or --target-id, not both", command);
    }
    if (!line.targetName && !line.targetId) {
      throw UsageError("import needs --target NAME or --target-id ID", command);
    }
    if (line.shared && !line.targetName) {
      throw UsageError("--shared goes with --target NAME", command);
    }
  }
  return line;
}

}  // namespace ravlen::cli
