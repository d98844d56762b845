// What a command line means, parsed in the process: one table of argument lists and the command
// and options each gives, or the usage error with the help it points to. The real program's exit
// statuses are tested in cli_commands_test.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace ravlen::cli {
namespace {

using std::chrono::milliseconds;

// A command line that parses.
struct Parsed {
  std::string command;  // empty: none (the program's help, the version)
  // Compared with == against the parsed variant, so the alternative type names the command:
  // StoresOptions{} and FoldersOptions{} differ even when both hold only defaults.
  CommandOptions options;
  // The options given before the command. The rows write it as {file, demo}: {"m.json", false} for
  // --mailbox m.json, and {std::nullopt, true} for --demo.
  ProgramOptions program = {};
  // Set when -h or --help appears anywhere, before or after the command. The rows expect it even
  // beside an unknown option.
  bool help = false;
  bool version = false;
};

// A usage error: the message and the help it points to.
struct Usage {
  // Compared with the error text as message, then a newline, then hint. The "ravlen-cli: " prefix
  // seen in cli_commands_test is not part of this text.
  std::string message;
  std::string hint;
};

// One argument list, without the program name, and exactly one outcome: the parsed command line or
// the usage error.
struct Row {
  std::vector<std::string> args;
  std::variant<Parsed, Usage> expected;
};

// The hint for errors that belong to no command. The refusal of a command missing from the build
// uses it too.
const std::string kProgramHint = "Try 'ravlen-cli --help'.";
// For errors found before a command is known, or outside any command, e.g. "unknown command
// 'list'".
Usage ForProgram(const std::string& message) {
  return {message, kProgramHint};
}
// Builds the command's own hint; For("read", m) expects m followed by "\nTry 'ravlen-cli read
// --help'.".
Usage For(const std::string& command, const std::string& message) {
  return {message, "Try 'ravlen-cli " + command + " --help'."};
}

// The server side as the rows give it: https://h/, user u, the default 90 seconds.
template <typename Options>
Options WithAccess(Options options, milliseconds timeout = std::chrono::seconds(90)) {
  // The same server and user that ImportArgs and ContainersArgs put on the command line, so a
  // row's expected options equal what its arguments give.
  options.server = "http://h/";
  options.user = "u";
  // Rows without --timeout keep the 90-second default. A row with "--timeout 0.5" passes
  // milliseconds(500) instead.
  options.timeout = timeout;
  return options;
}

// Expected options of a containers row. The timeout is passed through so WithAccess writes it
// last, together with server and user.
ContainersOptions Containers(const std::string& application, bool deleted = false,
                             milliseconds timeout = std::chrono::seconds(90)) {
  ContainersOptions options;
  options.application = application;
  options.deleted = deleted;
  return WithAccess(options, timeout);
}

// import from the store A, with what `set` changes.
ImportCommandOptions ImportFromA(const std::function<void(ImportCommandOptions&)>& set) {
  // Starts from the defaults of every import option plus server, user and the 90-second timeout,
  // which is what a bare ImportArgs({}) gives before its own errors.
  ImportCommandOptions options = WithAccess(ImportCommandOptions{});
  options.store = "A";
  set(options);
  return options;
}

// The arguments of an import from the store A, then `more`.
std::vector<std::string> ImportArgs(const std::vector<std::string>& more) {
  // The fixed part of every import row. Rows that must lack one of these options, such as the
  // missing --server row, write their arguments out in full instead.
  std::vector<std::string> args = {"import", "--server", "http://h/", "--user",
                                   "u",      "--store",  "A"};
  // Appended after the fixed part, so an option repeated here is the second occurrence, as in the
  // --store twice rows.
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Like ImportArgs but without --store, since containers takes no store.
std::vector<std::string> ContainersArgs(const std::vector<std::string>& more) {
  std::vector<std::string> args = {"containers", "--server", "http://h/", "--user", "u"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Built afresh for each call. Each row's variant holds the expectation of its kind, and the test
// tells them apart with get_if.
std::vector<Row> Rows() {
  return {
      // The program's own options, help and version.
      {{"--help"}, Parsed{.command = "", .options = {}, .help = true}},
      {{"-h", "stores"}, Parsed{.command = "", .options = {}, .help = true}},
      {{"--version"}, Parsed{.command = "", .options = {}, .version = true}},
      {{"stores"}, Parsed{"stores", StoresOptions{}}},
      {{"--mailbox", "m.json", "stores"}, Parsed{"stores", StoresOptions{}, {"m.json", false}}},
      {{"--mailbox=m.json", "stores"}, Parsed{"stores", StoresOptions{}, {"m.json", false}}},
      {{"--demo", "stores"}, Parsed{"stores", StoresOptions{}, {std::nullopt, true}}},
      // Help wins over what else is wrong.
      {{"read", "--bogus", "--help"}, Parsed{.command = "read", .options = {}, .help = true}},
      {{"--mailbox", "m.json", "--demo", "import", "-h"},
       Parsed{"import", {}, {"m.json", true}, true}},
      {{}, ForProgram("no command given")},
      {{"--mailbox", "m.json"}, ForProgram("no command given")},
      {{"list"}, ForProgram("unknown command 'list'")},
      {{"Stores"}, ForProgram("unknown command 'Stores'")},
      {{"--verbose", "stores"}, ForProgram("unknown option '--verbose'")},
      {{"--mailbox"}, ForProgram("--mailbox needs a value")},
      {{"--mailbox="}, ForProgram("--mailbox needs a file name")},
      {{"--mailbox", "m.json", "--mailbox", "m.json", "stores"},
       ForProgram("--mailbox is given twice")},
      {{"--demo", "--demo", "stores"}, ForProgram("--demo is given twice")},
      {{"--demo", "--mailbox", "m.json", "stores"},
       ForProgram("give either --mailbox or --demo, not both")},
      {{"--demo=yes", "stores"}, ForProgram("unknown option '--demo=yes'")},

      // stores, folders, read
      {{"stores", "extra"}, For("stores", "unexpected argument 'extra'")},
      {{"stores", "--store", "X"}, For("stores", "unknown option '--store' for stores")},
      {{"folders", "--store", "Persönliche Ordner"},
       Parsed{"folders", FoldersOptions{"Persönliche Ordner"}}},
      {{"folders", "--store=A=B"}, Parsed{"folders", FoldersOptions{"A=B"}}},
      {{"folders", "--store", ""}, Parsed{"folders", FoldersOptions{""}}},
      {{"folders", "--store", "A", "--all-folders"}, Parsed{"folders", FoldersOptions{"A", true}}},
      {{"folders"}, For("folders", "folders needs --store NAME")},
      {{"folders", "--store"}, For("folders", "--store needs a value")},
      {{"folders", "--store", "A", "--store", "B"}, For("folders", "--store is given twice")},
      {{"folders", "--storex", "A"}, For("folders", "unknown option '--storex' for folders")},
      {{"read", "--folder", "K/L", "--store", "A", "--output", "o.txt"},
       Parsed{"read", ReadOptions{"A", "K/L", "o.txt"}}},
      // A value may start with a dash.
      {{"read", "--store", "-A", "--folder", "--output"},
       Parsed{"read", ReadOptions{"-A", "--output", std::nullopt}}},
      {{"read", "--store", "A"}, For("read", "read needs --folder NAME")},
      {{"read", "--folder", "K"}, For("read", "read needs --store NAME")},
      {{"read", "--store", "A", "--folder", "K", "--output="},
       For("read", "--output needs a file name")},
      {{"read", "--store", "A", "--folder", "K", "--mailbox", "m.json"},
       For("read", "--mailbox stands before the command")},
      {{"read", "--store", "A", "--folder", "K", "--demo"},
       For("read", "--demo stands before the command")},

      // containers
      {ContainersArgs({"--application", "Tasks"}), Parsed{"containers", Containers("Tasks")}},
      {ContainersArgs({"--application=Addressbook", "--deleted", "--timeout", "0.5"}),
       Parsed{"containers", Containers("Addressbook", true, milliseconds(500))}},
      // Less than a millisecond is one.
      {ContainersArgs({"--application", "Calendar", "--timeout", "0.0001"}),
       Parsed{"containers", Containers("Calendar", false, milliseconds(1))}},
      {ContainersArgs({"--application", "Calendar", "--timeout", "86400"}),
       Parsed{"containers", Containers("Calendar", false, std::chrono::hours(24))}},
      {ContainersArgs({}), For("containers", "containers needs --application NAME")},
      {ContainersArgs({"--application", "Journal"}),
       For("containers", "--application is Addressbook, Calendar or Tasks, not 'Journal'")},
      {ContainersArgs({"--application", "tasks"}),
       For("containers", "--application is Addressbook, Calendar or Tasks, not 'tasks'")},
      {ContainersArgs({"--application", "Tasks", "--timeout", "0"}),
       For("containers", "--timeout needs a number of seconds above 0, not '0'")},
      {ContainersArgs({"--application", "Tasks", "--timeout", "86401"}),
       For("containers", "--timeout needs a number of seconds above 0, not '86401'")},
      {ContainersArgs({"--application", "Tasks", "--timeout", "5s"}),
       For("containers", "--timeout needs a number of seconds above 0, not '5s'")},
      {ContainersArgs({"--application", "Tasks", "--timeout=nan"}),
       For("containers", "--timeout needs a number of seconds above 0, not 'nan'")},
      {ContainersArgs({"--application", "Tasks", "--deleted=yes"}),
       For("containers", "unknown option '--deleted=yes' for containers")},

      // import of one folder
      {ImportArgs({"--folder", "K", "--target", "T"}), Parsed{"import", ImportFromA([](auto& o) {
                                                                // Only the fields the extra arguments name are set.
                                                                // The rest keep what ImportFromA gave, so a stray
                                                                // default set by the parser fails the comparison.
                                                                o.folder = "K";
                                                                o.targetName = "T";
                                                              })}},
      {ImportArgs({"--folder", "K", "--target", "T", "--shared", "--ignore-duplicates", "--log",
                   "l.txt", "--dry-run", "--again", "--timeout", "2"}),
       Parsed{"import", ImportFromA([](auto& o) {
                o.folder = "K";
                o.targetName = "T";
                // The chained assignment sets all four flags, one for each of --shared,
                // --ignore-duplicates, --dry-run and --again.
                o.shared = o.ignoreDuplicates = o.dryRun = o.again = true;
                o.log = "l.txt";
                // --timeout counts seconds: "2" becomes 2 × 1000 = 2000 ms.
                o.timeout = milliseconds(2000);
              })}},
      {ImportArgs({"--folder", "K", "--target", "T", "--no-journal"}),
       Parsed{"import", ImportFromA([](auto& o) {
                o.folder = "K";
                o.targetName = "T";
                // The only change from the plain single-folder import, so --no-journal sets this
                // flag and nothing else.
                o.noJournal = true;
              })}},
      {ImportArgs({"--folder", "K", "--target-id", "7"}), Parsed{"import", ImportFromA([](auto& o) {
                                                                   // The id stays the text given. "7" is not turned
                                                                   // into a number.
                                                                   o.folder = "K";
                                                                   // With --target-id, targetName keeps its default;
                                                                   // giving both options is a usage error.
                                                                   o.targetId = "7";
                                                                 })}},
      {{"import", "--user", "u", "--store", "A", "--folder", "K", "--target", "T"},
       For("import", "import needs --server URL")},
      {ImportArgs({"--folder", "K"}),
       For("import", "import needs --target NAME or --target-id ID")},
      {ImportArgs({"--folder", "K", "--target", "T", "--target-id", "7"}),
       For("import", "give either --target or --target-id, not both")},
      {ImportArgs({"--folder", "K", "--target-id", "7", "--shared"}),
       For("import", "--shared goes with --target NAME")},
      {ImportArgs({"--folder", "K", "--target", ""}),
       For("import", "--target needs a folder name")},
      {ImportArgs({"--folder", "K", "--target-id="}), For("import", "--target-id needs an id")},
      {ImportArgs({"--folder", "K", "--target", "T", "--log="}),
       For("import", "--log needs a file name")},
      {ImportArgs({}), For("import", "import needs --folder NAME")},
      {ImportArgs({"--folder", "K", "--target", "T", "--map", "K=T"}),
       For("import", "--map goes with --all")},
      // The password is never an option.
      {{"import", "--server", "http://h/", "--user", "u", "--password", "geheim"},
       For("import", "unknown option '--password' for import")},

      // import --all
      {ImportArgs({"--all"}), Parsed{"import", ImportFromA([](auto& o) { o.all = true; })}},
      {ImportArgs({"--all", "--shared", "--map", "Kalender/Feiertage=Ferien", "--map=A\\=B=C=D",
                   "--map", "2019\\/2020=X", "--map", "=Leer", "--map", "Kalender/=Unter"}),
       Parsed{"import", ImportFromA([](auto& o) {
                // --shared is accepted with --all only because maps are given. The row with --all
                // and --shared alone is an error.
                o.all = o.shared = true;
                // Maps keep their order on the command line. In "A\=B=C=D" the escaped "=" becomes
                // part of the folder "A=B", the first plain "=" splits, and the target "C=D" keeps
                // its own "=". "2019\/2020" keeps its backslash, as folders lists such a name.
                o.maps = {{"Kalender/Feiertage", "Ferien"},
                          {"A=B", "C=D"},  // the first "=" not written "\=" splits
                          {"2019\\/2020", "X"},
                          {"", "Leer"},  // the folder whose name is empty
                          {"Kalender/", "Unter"}};
              })}},
      // FOLDER stays as written: "\x09" may be a TAB as 'folders' lists it, which only the
      // store can tell.
      {ImportArgs({"--all", "--map", "Tab\\x09Name=T"}), Parsed{"import", ImportFromA([](auto& o) {
                                                                  // --all alone takes every folder; the map only names
                                                                  // the target of one of them.
                                                                  o.all = true;
                                                                  // The folder stays byte for byte as typed, backslash
                                                                  // and "x09" included. Resolving it is left to
                                                                  // whoever reads the store.
                                                                  o.maps = {{"Tab\\x09Name", "T"}};
                                                                })}},
      {ImportArgs({"--all", "--all-folders"}),
       Parsed{"import", ImportFromA([](auto& o) { o.all = o.allFolders = true; })}},
      {ImportArgs({"--folder", "K", "--target", "T", "--all-folders"}),
       For("import", "--all-folders goes with --all")},
      {ImportArgs({"--all", "--folder", "K"}),
       For("import", "give either --folder or --all, not both")},
      {ImportArgs({"--all", "--target", "T"}),
       For("import", "--all chooses the target per folder: use --map FOLDER=TARGET")},
      {ImportArgs({"--all", "--target-id", "7"}),
       For("import", "--all chooses the target per folder: use --map FOLDER=TARGET")},
      {ImportArgs({"--all", "--shared"}),
       For("import", "--shared goes with --target NAME or --map FOLDER=TARGET")},
      {ImportArgs({"--all", "--map", "K"}), For("import", "--map needs FOLDER=TARGET, not 'K'")},
      {ImportArgs({"--all", "--map=K="}), For("import", "--map needs FOLDER=TARGET, not 'K='")},
      {ImportArgs({"--all", "--map", "="}), For("import", "--map needs FOLDER=TARGET, not '='")},
      {ImportArgs({"--all", "--map", "K\\=T"}),
       For("import", "--map needs FOLDER=TARGET, not 'K\\=T'")},
      {ImportArgs({"--all", "--map"}), For("import", "--map needs a value")},
      {ImportArgs({"--all", "--map", "K=T", "--map", "K=U"}),
       For("import", "--map names the folder 'K' twice")},
      // The same folder written two ways is named twice too.
      {ImportArgs({"--all", "--map", "A\\B=T", "--map", "A\\\\B=U"}),
       For("import", "--map names the folder 'A\\\\B' twice")},
      {ImportArgs({"--all", "--map", "=T", "--map", "=U"}),
       For("import", "--map names the folder '' twice")},

      // journal
      {{"journal"}, Parsed{"journal", JournalOptions{}}},
      {{"journal", "--forget", "https://h#1/2"},
       Parsed{"journal", JournalOptions{"https://h#1/2"}}},
      {{"journal", "--forget="}, For("journal", "--forget needs a target as 'journal' lists it")},
      {{"journal", "all"}, For("journal", "unexpected argument 'all'")},
  };
}

// True if any argument is exactly "containers" or "import", wherever it stands, even as an
// option's value. {"folders", "--store", "import"} counts too.
bool NeedsServerClient(const std::vector<std::string>& args) {
  // A plain scan with no parsing, so it stays independent of the parser under test.
  for (const std::string& arg : args) {
    if (arg == "containers" || arg == "import") {
      return true;
    }
  }
  return false;
}

TEST(CommandLineTest, EachArgumentListGivesItsCommandOrItsUsageError) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    // With the macro false, any row naming containers or import is skipped, not checked against
    // its expectation. The refusal itself is checked in HelpOfEveryCommand.
    if (!RAVLEN_CLI_SERVER_CLIENT && NeedsServerClient(row.args)) {
      continue;  // refused as a whole in this build; see below
    }
    // Parsed in the test process, with no program started and no exit status; cli_commands_test
    // runs the real program.
    const Result<CommandLine> parsed = ParseCommandLine(row.args);
    if (const auto* usage = std::get_if<Usage>(&row.expected)) {
      // ASSERT stops this row, so kind() and text() are only read on a failed result.
      ASSERT_FALSE(parsed.ok());
      // The error must be of the usage kind, not only carry the right text.
      EXPECT_EQ(parsed.kind(), ErrorKind::Usage);
      EXPECT_EQ(parsed.text(), usage->message + "\n" + usage->hint);
      continue;
    }
    const Parsed& expected = std::get<Parsed>(row.expected);
    // ASSERT so that parsed-> is never dereferenced on a failed result. The streamed text shows
    // the unexpected error.
    ASSERT_TRUE(parsed.ok()) << parsed.text();
    // A null command stands for no command, as with --help or --version alone, and compares as the
    // empty name.
    EXPECT_EQ(parsed->command ? std::string(parsed->command->name) : "", expected.command);
    // Compared with == rather than EXPECT_EQ, so the options need no printer. On failure the
    // message gives only the variant indexes, which show at least whether the command differs.
    EXPECT_TRUE(parsed->options == expected.options)
        << "options of another command or with other values (index " << parsed->options.index()
        << ", expected " << expected.options.index() << ")";
    EXPECT_EQ(parsed->program, expected.program);
    EXPECT_EQ(parsed->help, expected.help);
    EXPECT_EQ(parsed->version, expected.version);
  }
}

// Every command's help begins with its own usage, and the program's help names each command.
TEST(CommandLineTest, HelpOfEveryCommand) {
  // Each usage is a prefix of the command's help. Those ending in "\n" must match its whole first
  // line; the read and import ones only its start.
  const struct {
    std::string command;
    std::string usage;
  } cases[] = {
      {"stores", "Usage: ravlen-cli [--mailbox FILE | --demo] stores\n"},
      {"folders",
       "Usage: ravlen-cli [--mailbox FILE | --demo] folders --store NAME [--all-folders]\n"},
      {"read", "Usage: ravlen-cli [--mailbox FILE | --demo] read --store NAME --folder NAME"},
      {"containers", "Usage: ravlen-cli containers --server URL --user NAME\n"},
      {"import", "Usage: ravlen-cli [--mailbox FILE | --demo] import --server URL --user NAME"},
      {"journal", "Usage: ravlen-cli journal [--forget TARGET]\n"},
  };
  // Fetched once, then searched for every command's entry.
  const std::string program = ProgramHelp();
  EXPECT_TRUE(program.starts_with("Usage: ravlen-cli [--mailbox FILE | --demo] COMMAND [OPTIONS]"))
      << program;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Parsed before the build check, so that the refused result can also be checked.
    const Result<CommandLine> parsed = ParseCommandLine({c.command, "--help"});
    // Only checked with the server client left out of the build. The command's help is then not
    // reached at all.
    if (!RAVLEN_CLI_SERVER_CLIENT && NeedsServerClient({c.command})) {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(
          parsed.text(),
          "'" + c.command + "' is not in this build: it has no server client\n" + kProgramHint);
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.text();
    // A successful help request must still name its command, or the help below would dereference
    // null.
    ASSERT_NE(parsed->command, nullptr);
    EXPECT_TRUE(std::string(parsed->command->help).starts_with(c.usage)) << parsed->command->help;
    // Each command is listed in the program's help on a line of its own, indented two spaces and
    // followed by a space. "\n  read " cannot match inside another word.
    EXPECT_NE(program.find("\n  " + c.command + " "), std::string::npos) << program;
  }
}

}  // namespace
}  // namespace ravlen::cli
