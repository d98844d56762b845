/*
 * Defines the ravlen-cli command table. Each CliCommand joins a name, summary, help text and
 * option specs to two functions: one turns the parsed options into that command's typed options,
 * the other carries the command out. Define hides the types behind callables over the
 * CommandOptions variant, and each entry's run accepts only the alternative its own read makes.
 * GivenOptions keeps every value given per option name, in order. Commands builds the table once
 * on first use, and FindCommand looks a name up in it. Option errors here are returned as Result
 * usage failures, not thrown.
 */
#include "cli/command_table.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "cli/command_error.h"
#include "cli/commands.h"
#include "cli/journal_command.h"
#include "reader/folder_path.h"
#include "reader/source_selection.h"
#if RAVLEN_CLI_SERVER_CLIENT
#include "cli/server_commands.h"
#endif

namespace ravlen::cli {
namespace {

// Each help text is stored in its table entry by MakeCommands. The usage lines name --mailbox and
// --demo, the program options that stand before the command.
constexpr std::string_view kStoresHelp =
    R"(Usage: ravlen-cli [--mailbox FILE | --demo] stores

Lists Outlook's stores, one name per line, in Outlook's order.
)";

constexpr std::string_view kFoldersHelp =
    R"(Usage: ravlen-cli [--mailbox FILE | --demo] folders --store NAME [--all-folders]

Lists every folder of the store NAME at every depth, each before the folders inside it, one
per line: the folder's path, a TAB, its kind (contacts, calendar, tasks or other), a TAB, its
number of items (for a folder that cannot be counted: "damaged: " and the reason; the status
is then 1). The folders that Outlook keeps for itself and hides ("PersonMetadata", "Recipient
Cache", "Organizational Contacts", "GAL Contacts", names that are a GUID in braces) and the
folders inside them are left out unless --all-folders asks for them.

A path is the folder's name below the store's top, after the names of the folders it is in,
each followed by "/": "Kalender/Feiertage". A "/" inside a folder's own name is written "\/"
and a backslash "\\": the folder "2019/2020" inside "Kalender" is "Kalender/2019\/2020". A
backslash before any other character stands for itself. Control characters in a name (a TAB,
an ESC) are shown as \xHH.

Options:
  --store NAME    the store, by its exact name as 'stores' lists it
  --all-folders   list Outlook's hidden folders too
)";

constexpr std::string_view kReadHelp =
    R"(Usage: ravlen-cli [--mailbox FILE | --demo] read --store NAME --folder NAME [--output FILE]

Reads every item of a folder into the item list and writes the list, one entry per line
(UTF-8, LF): a record "label=body", a picture "label (Bild)=path of a JPEG file" before its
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
// sequence would otherwise close the literal.
constexpr std::string_view kImportHelp =
    R"help(Usage: ravlen-cli [--mailbox FILE | --demo] import --server URL --user NAME
                  --store NAME --folder NAME (--target NAME | --target-id ID)
                  [--shared] [--ignore-duplicates] [--log FILE] [--dry-run]
                  [--again] [--no-journal] [--timeout SECONDS]
       ravlen-cli [--mailbox FILE | --demo] import --server URL --user NAME
                  --store NAME --all [--all-folders] [--map "FOLDER=TARGET"]...
                  [--shared] [--ignore-duplicates] [--log FILE] [--dry-run] [--again]
                  [--no-journal] [--timeout SECONDS]

Reads an Outlook folder as 'read' does and imports every entry into a folder of the Zelmo 2.0
server: contacts with their pictures into an address book, calendar items into a calendar,
tasks into a task list; the folder's kind chooses which.

With --all every contacts, calendar and tasks folder of the store is imported, subfolders
included, one after the other in the order 'folders' lists them; folders of other kinds are
left out, and so are Outlook's hidden folders unless --all-folders asks for them or a --map
names one. Each goes into the server folder that a --map names for it, else into the first
personal server folder of its kind that is not deleted and lets you add records. A folder
without such a server folder is not imported (said on standard error) and the others go on.
After each folder one line goes to standard output, for example "Kalender/Feiertage ->
Kalender: 160 Einträge nach Zelmo 2.0 importiert" (or "FOLDER: nicht importiert"), and at the
end one line for the whole store: "Insgesamt: " and the sum in the same words. Ctrl-C stops
the current folder, and no further folder is started.

Every entry that the server confirms is noted in the import journal. An entry that the journal
shows in the same server folder already is skipped (a contact's picture with its contact), so
an import that was stopped or partly failed can simply be run again: it sends what did not
arrive. --again sends every entry all the same. An entry whose Outlook item changed after its
import is skipped too but named ("seit dem Import geändert"), and so is a contact that arrived
without its picture ("ohne Bild importiert"); --again sends such entries again.

Only one import at a time runs into the same server folder: a second one stops before sending
anything ("another import into ... is running") with status 2. A journal that cannot be used (a
link, a folder, another user's file, one that cannot be written) stops the import before
anything is sent, with status 2 and the reason, unless --again or --no-journal says to go on
without it.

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
  --all-folders         with --all: Outlook's hidden folders too
  --map FOLDER=TARGET   with --all: the folder FOLDER (its path as 'folders' lists it) goes
                        into the server folder named TARGET, found as --target finds it; may
                        be given once per folder. A "=" inside FOLDER is written "\=", and
                        "=TARGET" names the folder whose name is empty at the store's top
  --ignore-duplicates   do not ask the server to refuse contacts it already has
  --log FILE            write the import log to FILE (lines end with CR LF) when it has lines;
                        with --all one file, each folder's lines below a line "FOLDER ->
                        TARGET"
  --dry-run             send nothing that stores: print every record that would be sent, with
                        the placeholders for pictures and series left in place, and a line
                        "skip TAB NAME" for each entry that the journal shows arrived
  --again               also send the entries that the journal shows arrived before; a
                        journal that cannot be used is passed over
  --no-journal          use no import journal: skip nothing and note nothing
  --timeout SECONDS     how long to wait for the server to answer (default 90)

Exit status: 0 when every item was read and every entry stored or skipped, 1 when some failed
or the import was stopped, 2 for a usage error, an unknown store or folder, a folder of another
kind, a login or server version that fails, or a target folder that cannot be used. With --all
a folder that cannot be read or has no target folder makes the status 1, and a --map that
names no contacts, calendar or tasks folder of the store is a usage error. 2 too when another
import into the same server folder is running or the journal cannot be used. 3 when the
journal could not be written during the import (the summary says so): a second run would send
this run's entries again.
)help";

constexpr std::string_view kJournalHelp =
    R"(Usage: ravlen-cli journal [--forget TARGET]

Lists what the import journal holds, one line per server folder that entries were imported
into: the target "SERVER#ACCOUNT/FOLDER ID", a TAB, the number of entries, a TAB, the time of
the first and, after another TAB, of the last (local time, YYYY-MM-DDThh:mm:ss). Control
characters in a target (a TAB, an ESC) are shown as \xHH.

The journal is the file journal.jsonl in $XDG_STATE_HOME/ravlen/ (else
~/.local/state/ravlen/; on Windows %LOCALAPPDATA%\Ravlen\). 'import' notes there every entry
that the server confirmed, and skips such entries when it runs into that folder again.

Options:
  --forget TARGET   drop the journal's lines of TARGET, as the list names it (or with its
                    server written another way): after the server folder was emptied or
                    deleted, its entries are imported again. It waits for no import: while
                    one into TARGET runs it fails with status 2.

A target is the server however its address is written: the host in lower case, the port only
where it is not the scheme's own, the path with "." and ".." resolved; the scheme, a user
name, a password, a query and a fragment are not part of it. Then the account and the server
folder's id.
)";

// Seconds as a decimal number ("90", "0.5"), more than 0 and at most a day.
Result<std::chrono::milliseconds> ParseTimeout(const std::string& text) {
  // The text must be a number and nothing else: std::stod's count of used characters has to cover
  // all of it. A throw from std::stod, for no number at all or one beyond a double's range, counts
  // as nothing used.
  std::size_t used = 0;
  double seconds = 0;
  try {
    seconds = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The negated comparison also refuses NaN. 86400 seconds is one day, which "inf" and "1e9"
  // exceed.
  if (used == 0 || used != text.size() || !(seconds > 0) || seconds > 86400) {
    return Fail(ErrorKind::Usage,
                "--timeout needs a number of seconds above 0, not '" + text + "'");
  }
  // Example: "2.5" gives 2500 ms, and "0.0002" rounds to 0 and is raised to 1 ms, so a parsed
  // timeout is never zero.
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

// Shared by containers and import, so both read --server, --user and --timeout the same way. A
// missing server or user becomes an empty string here; the table marks both Required. Without
// --timeout, the 90-second default of ServerAccess stays.
Result<ServerAccess> ReadServerAccess(const GivenOptions& given) {
  ServerAccess access;
  access.server = given.Value("--server").value_or("");
  access.user = given.Value("--user").value_or("");
  if (const auto timeout = given.Value("--timeout")) {
    const Result<std::chrono::milliseconds> parsed = ParseTimeout(*timeout);
    if (!parsed) {
      // A bad timeout fails the whole command's options, with its message passed on unchanged.
      return parsed.failure();
    }
    access.timeout = *parsed;
  }
  return access;
}

// "FOLDER=TARGET", split at the first "=" that is not written "\=". FOLDER may be empty: the
// folder whose name is empty at the store's top; TARGET may not. FOLDER stays as written: it
// may be a path as 'folders' lists it, which only the store can tell.
Result<FolderMap> ParseMap(const std::string& text) {
  // Example: "Alt\=Neu=Privat" gives folder "Alt=Neu" and target "Privat", and "=Privat" gives the
  // empty folder. Both "Kalender=" and "Kalender" fail.
  FolderMap map;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end escapes nothing and is kept as a plain character.
    if (text[i] == '\\' && i + 1 < text.size()) {
      // The path's own escapes ("\/", "\\") stay as 'folders' writes them.
      if (text[i + 1] != '=') {
        map.folder += '\\';
      }
      // The pre-increment skips the escaped character, so a "\=" can never split.
      map.folder += text[++i];
    } else if (text[i] == '=') {
      // Everything after the first unescaped "=" is the target, further "=" signs included:
      // "A=B=C" has target "B=C".
      map.target = text.substr(i + 1);
      if (!map.target.empty()) {
        return map;
      }
      break;
    } else {
      map.folder += text[i];
    }
  }
  return Fail(ErrorKind::Usage, "--map needs FOLDER=TARGET, not '" + text + "'");
}

// stores has no options, so reading them cannot fail.
Result<StoresOptions> ReadStores(const GivenOptions&) {
  return StoresOptions{};
}

// The store only defaults to empty here; whether it was given is left to the table's Required
// spec.
Result<FoldersOptions> ReadFolders(const GivenOptions& given) {
  return FoldersOptions{given.Value("--store").value_or(""), given.Has("--all-folders")};
}

// output stays nullopt when --output is absent, and Read receives it that way.
Result<ReadOptions> ReadRead(const GivenOptions& given) {
  return ReadOptions{given.Value("--store").value_or(""), given.Value("--folder").value_or(""),
                     given.Value("--output")};
}

// The server options are read first, so a bad --timeout is reported before a bad --application.
Result<ContainersOptions> ReadContainers(const GivenOptions& given) {
  ContainersOptions options;
  const Result<ServerAccess> access = ReadServerAccess(given);
  if (!access) {
    return access.failure();
  }
  // Assigns through the base reference, which copies only the ServerAccess part and leaves
  // application and deleted untouched.
  static_cast<ServerAccess&>(options) = *access;
  options.application = given.Value("--application").value_or("");
  options.deleted = given.Has("--deleted");
  // The match is case-sensitive, so "calendar" is refused.
  if (options.application != "Addressbook" && options.application != "Calendar" &&
      options.application != "Tasks") {
    return Fail(ErrorKind::Usage, "--application is Addressbook, Calendar or Tasks, not '" +
                                      options.application + "'");
  }
  return options;
}

// The steps run in this order: maps, then server access, then the remaining options, then their
// combinations. The first failure in that order is the one reported.
Result<ImportCommandOptions> ReadImport(const GivenOptions& given) {
  ImportCommandOptions options;
  for (const std::string& text : given.Values("--map")) {
    Result<FolderMap> map = ParseMap(text);
    if (!map) {
      return map.failure();
    }
    // The same path however it is written ("A\B" and "A\\B").
    const std::string path = NormalFolderPath(map->folder);
    // Each new map is compared with every earlier one, so a duplicate is reported at its second
    // occurrence, under its normalised path.
    for (const FolderMap& earlier : options.maps) {
      if (NormalFolderPath(earlier.folder) == path) {
        return Fail(ErrorKind::Usage, "--map names the folder '" + path + "' twice");
      }
    }
    // The map is stored as written, not normalised; RunImport later turns each folder into its
    // listed path.
    options.maps.push_back(std::move(map).value());
  }
  const Result<ServerAccess> access = ReadServerAccess(given);
  if (!access) {
    return access.failure();
  }
  static_cast<ServerAccess&>(options) = *access;
  options.store = given.Value("--store").value_or("");
  options.folder = given.Value("--folder").value_or("");
  options.targetName = given.Value("--target");
  options.targetId = given.Value("--target-id");
  options.shared = given.Has("--shared");
  options.ignoreDuplicates = given.Has("--ignore-duplicates");
  options.log = given.Value("--log");
  options.dryRun = given.Has("--dry-run");
  options.again = given.Has("--again");
  options.noJournal = given.Has("--no-journal");
  options.all = given.Has("--all");
  options.allFolders = given.Has("--all-folders");

  // --all-folders has meaning only together with --all.
  if (options.allFolders && !options.all) {
    return Fail(ErrorKind::Usage, "--all-folders goes with --all");
  }
  // The --all branch returns here, so none of the single-folder target rules below apply to it.
  if (options.all) {
    if (given.Has("--folder")) {
      return Fail(ErrorKind::Usage, "give either --folder or --all, not both");
    }
    // With --all, targets come only from --map, so a single --target or --target-id is refused.
    if (options.targetName || options.targetId) {
      return Fail(ErrorKind::Usage, "--all chooses the target per folder: use --map FOLDER=TARGET");
    }
    // --shared qualifies target names, so under --all it needs at least one --map to apply to.
    if (options.shared && options.maps.empty()) {
      return Fail(ErrorKind::Usage, "--shared goes with --target NAME or --map FOLDER=TARGET");
    }
    return options;
  }
  // Without --all exactly one target is needed, and --shared fits only a name, not an id.
  if (!options.maps.empty()) {
    return Fail(ErrorKind::Usage, "--map goes with --all");
  }
  if (options.targetName && options.targetId) {
    return Fail(ErrorKind::Usage, "give either --target or --target-id, not both");
  }
  if (!options.targetName && !options.targetId) {
    return Fail(ErrorKind::Usage, "import needs --target NAME or --target-id ID");
  }
  if (options.shared && !options.targetName) {
    return Fail(ErrorKind::Usage, "--shared goes with --target NAME");
  }
  return options;
}

// --forget is passed on as given; the table marks it NonEmpty.
Result<JournalOptions> ReadJournal(const GivenOptions& given) {
  return JournalOptions{given.Value("--forget")};
}

// Each Outlook runner hands its work to WithOutlook as a lambda that receives the OutlookSession,
// with the options and context captured by reference.
int RunStores(const StoresOptions&, const CommandContext& context) {
  return WithOutlook(context,
                     [&](OutlookSession& session) { return Stores(session, context.out); });
}

int RunFolders(const FoldersOptions& options, const CommandContext& context) {
  return WithOutlook(
      context, [&](OutlookSession& session) { return Folders(session, options, context.out); });
}

// Unlike Stores and Folders, Read is handed the interrupt request too.
int RunRead(const ReadOptions& options, const CommandContext& context) {
  return WithOutlook(context, [&](OutlookSession& session) {
    return Read(session, options, context.out, context.interrupt);
  });
}

#if RAVLEN_CLI_SERVER_CLIENT
// The server side only.
int RunContainers(const ContainersOptions& options, const CommandContext& context) {
  // No WithOutlook here: containers needs only the server, and gets the interrupt request
  // directly.
  return ListContainers(options, context.out, context.interrupt);
}

int RunImport(const ImportCommandOptions& options, const CommandContext& context) {
  return WithOutlook(context, [&](OutlookSession& session) {
    // The folders by their paths, also where they were given as 'folders' lists them.
    SelectStoreByName(session, options.store);
    // The options are copied so the converted paths can replace the given ones without touching
    // the options passed in. SelectStoreByName has already run, because the conversions below
    // receive only the session.
    ImportCommandOptions resolved = options;
    // Converted even when --all has left the folder empty.
    resolved.folder = FolderPathAsListed(session, options.folder);
    for (FolderMap& map : resolved.maps) {
      map.folder = FolderPathAsListed(session, map.folder);
      // Two maps written differently may name the same folder only once converted. Counting over
      // the whole vector, including maps not yet converted, catches such a pair when the second of
      // them is converted. The error is thrown as a CommandError of kind Usage because this code
      // runs inside the lambda, where no Result can be returned.
      if (std::count_if(resolved.maps.begin(), resolved.maps.end(),
                        [&](const FolderMap& m) { return m.folder == map.folder; }) > 1) {
        throw CommandError("--map names the folder \"" + map.folder + "\" twice", ErrorKind::Usage);
      }
    }
    // With --all, ImportAll gets the converted maps; otherwise Import gets the single converted
    // folder.
    return resolved.all ? ImportAll(session, resolved, context.out, context.interrupt)
                        : Import(session, resolved, context.out, context.interrupt);
  });
}
#else
// Not in a build without the server client: the command line refuses them.
constexpr int (*RunContainers)(const ContainersOptions&, const CommandContext&) = nullptr;
// Without the server client both runners are null pointers. Define then marks these entries as not
// runnable and leaves run empty, while the table still holds containers and import with their
// help.
constexpr int (*RunImport)(const ImportCommandOptions&, const CommandContext&) = nullptr;
#endif

// Neither Outlook nor the server.
int RunJournal(const JournalOptions& options, const CommandContext& context) {
  // journal touches neither Outlook nor the server, so no session is opened and the interrupt is
  // not passed on.
  return Journal(options, context.out);
}

// A table entry over a command's own options type: read makes them, run takes them.
template <typename Options>
CliCommand Define(std::string_view name, std::string_view summary, std::string_view help,
                  std::vector<OptionSpec> options, Result<Options> (*read)(const GivenOptions&),
                  int (*run)(const Options&, const CommandContext&)) {
  // The flag after the option list records whether a runner exists. read and run are left empty
  // here and filled in below.
  CliCommand command{name, summary, help, std::move(options), run != nullptr, {}, {}};
  // The lambda captures the plain function pointer by value, so the entry holds no reference into
  // this call.
  command.read = [read](const GivenOptions& given) -> Result<CommandOptions> {
    Result<Options> own = read(given);
    if (!own) {
      return own.failure();
    }
    // Wraps the command's own options in the variant; this is the alternative that the run wrapper
    // below expects.
    return CommandOptions(std::move(own).value());
  };
  if (run) {
    command.run = [run](const CommandOptions& options, const CommandContext& context) {
      // std::get throws std::bad_variant_access if the variant holds another command's options, so
      // run must receive what this entry's read produced.
      return run(std::get<Options>(options), context);
    };
  }
  return command;
}

// Only the name is set, so a switch has an empty value and keeps OptionSpec's other defaults.
OptionSpec Switch(std::string_view name) {
  OptionSpec spec;
  spec.name = name;
  return spec;
}

OptionSpec Valued(std::string_view name, std::string_view value) {
  OptionSpec spec = Switch(name);
  spec.value = value;
  return spec;
}

// Required, unless the option `unless` is given.
OptionSpec Required(std::string_view name, std::string_view value, std::string_view unless = {}) {
  OptionSpec spec = Valued(name, value);
  spec.required = true;
  spec.unless = unless;
  return spec;
}

// An empty value would lack `what`.
OptionSpec NonEmpty(std::string_view name, std::string_view value, std::string_view what) {
  OptionSpec spec = Valued(name, value);
  spec.nonEmpty = what;
  return spec;
}

// Only --map uses this. When it is given several times each value is kept, and ReadImport reads
// them all through Values.
OptionSpec Repeating(std::string_view name, std::string_view value) {
  OptionSpec spec = Valued(name, value);
  spec.repeats = true;
  return spec;
}

// The order of push_back calls is the order in which FindCommand searches the table. The server,
// user, store and timeout specs are built once and copied into each command that takes them, so
// containers and import spell them the same way.
std::vector<CliCommand> MakeCommands() {
  // Shared by --output and --log, so both give the same wording when a file name is missing.
  constexpr std::string_view kFileName = "a file name";
  const OptionSpec server = Required("--server", "URL");
  const OptionSpec user = Required("--user", "NAME");
  const OptionSpec store = Required("--store", "NAME");
  const OptionSpec timeout = Valued("--timeout", "SECONDS");
  std::vector<CliCommand> commands;
  commands.push_back(Define<StoresOptions>("stores", "list the stores, one name per line",
                                           kStoresHelp, {}, ReadStores, RunStores));
  commands.push_back(Define<FoldersOptions>(
      "folders", "list a store's folders at every depth, with kind and item count", kFoldersHelp,
      {store, Switch("--all-folders")}, ReadFolders, RunFolders));
  commands.push_back(Define<ReadOptions>(
      "read", "read one folder into the item list", kReadHelp,
      {store, Required("--folder", "NAME"), NonEmpty("--output", "FILE", kFileName)}, ReadRead,
      RunRead));
  commands.push_back(Define<ContainersOptions>(
      "containers", "list the server's folders of one kind, with id and rights", kContainersHelp,
      {server, user, Required("--application", "NAME"), Switch("--deleted"), timeout},
      ReadContainers, RunContainers));
  commands.push_back(Define<ImportCommandOptions>(
      "import", "read one folder and import it into a server folder", kImportHelp,
      {server, user, store, Required("--folder", "NAME", "--all"),
       NonEmpty("--target", "NAME", "a folder name"), NonEmpty("--target-id", "ID", "an id"),
       Switch("--shared"), Switch("--ignore-duplicates"), NonEmpty("--log", "FILE", kFileName),
       Switch("--dry-run"), Switch("--again"), Switch("--no-journal"), timeout, Switch("--all"),
       Switch("--all-folders"), Repeating("--map", "FOLDER=TARGET")},
      ReadImport, RunImport));
  commands.push_back(Define<JournalOptions>(
      "journal", "list what the import journal holds per server folder, or forget a folder",
      kJournalHelp, {NonEmpty("--forget", "TARGET", "a target as 'journal' lists it")}, ReadJournal,
      RunJournal));
  return commands;
}

}  // namespace

// Creates the entry on the first value, and later values of the same name are appended in order,
// so no entry's vector is ever empty.
void GivenOptions::Add(std::string_view name, std::string value) {
  values_[std::string(name)].push_back(std::move(value));
}

// True as soon as the name was added, even with an empty value.
bool GivenOptions::Has(std::string_view name) const {
  return values_.find(name) != values_.end();
}

// Gives the first value given; the other values of a repeated option are seen only through Values.
// front() is defined because Add never leaves an entry empty.
std::optional<std::string> GivenOptions::Value(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) {
    return std::nullopt;
  }
  return found->second.front();
}

// Returns a copy, which is empty for an option that was not given.
std::vector<std::string> GivenOptions::Values(std::string_view name) const {
  const auto found = values_.find(name);
  return found == values_.end() ? std::vector<std::string>() : found->second;
}

// Built on the first call only. A function-local static is initialised once even with several
// threads, and the table lives until the program ends, so pointers from FindCommand stay valid.
const std::vector<CliCommand>& Commands() {
  static const std::vector<CliCommand> commands = MakeCommands();
  return commands;
}

// A linear search by exact, case-sensitive name; it returns nullptr for an unknown word.
const CliCommand* FindCommand(std::string_view name) {
  for (const CliCommand& command : Commands()) {
    if (command.name == name) {
      return &command;
    }
  }
  return nullptr;
}

}  // namespace ravlen::cli
