// stores, folders, help and the command line, run through the real ravlen-cli.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "ravlen_version.h"

namespace ravlen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// A first store with six top-level folders and an empty second store. The folders listing below
// shows that the second argument of Folder picks the listed kind: 0, 4 and 5 as other, 1 calendar,
// 2 contacts, 3 tasks.
nlohmann::json TwoStores() {
  return Mailbox({
      Store("Persönliche Ordner",
            {
                Folder("Posteingang", 0, {{{"Subject", "Hallo"}}}),
                Folder("Kontakte", 2, {NamedContact("A"), NamedContact("B"), NamedContact("C")}),
                Folder("Kalender", 1, {}),
                Folder("Aufgaben", 3, {NamedTask("T")}),
                Folder("Journal", 4, {}),
                Folder("Notizen", 5, {}),
            }),
      Store("Archiv", {}),
  });
}

TEST_F(CliTest, StoresListsEveryStoreByNameInOrder) {
  const auto mailbox = WriteMailbox(TwoStores());
  // Runs the built ravlen-cli as its own process and collects its exit status, standard output and
  // standard error.
  const ProcessResult r = Run({"--mailbox", mailbox.string(), "stores"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Stores come out one per line, in the order the mailbox file gives them.
  EXPECT_THAT(Lines(r.out), ElementsAre("Persönliche Ordner", "Archiv"));
  EXPECT_THAT(r.err, IsEmpty());
}

// The demo only when asked for: without a file there is no Outlook to read off Windows.
TEST_F(CliTest, MailboxComesFromTheOptionThenTheEnvironmentAndTheDemoOnlyWhenAsked) {
  const auto mailbox = WriteMailbox(TwoStores());
  const auto other = WriteMailbox(Mailbox({Store("Anderer Speicher", {})}), "other.json");
  // The demo's second store is named differently from TwoStores' "Archiv", so each expected list
  // shows which source was read.
  const std::vector<std::string> demoStores = {"Persönliche Ordner", "Archiv 2012"};
  const std::vector<std::string> twoStores = {"Persönliche Ordner", "Archiv"};
  const std::vector<std::string> otherStores = {"Anderer Speicher"};

  const struct {
    std::vector<std::string> args;
    std::optional<std::string> environment;  // RAVLEN_MAILBOX
    std::vector<std::string> stores;
  } cases[] = {
      {{"stores"}, other.string(), otherStores},
      {{"--mailbox", mailbox.string(), "stores"}, other.string(), twoStores},
      {{"--demo", "stores"}, std::nullopt, demoStores},
      // Asked for on the command line, the demo goes before the environment.
      {{"--demo", "stores"}, other.string(), demoStores},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) +
                 " RAVLEN_MAILBOX=" + c.environment.value_or("(unset)"));
    ProcessOptions options;
    // std::nullopt stands for an unset variable, shown as "(unset)" in the trace.
    options.environment["RAVLEN_MAILBOX"] = c.environment;
    const ProcessResult r = Run(c.args, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // An exact comparison, so a mix of two sources fails too.
    EXPECT_EQ(Lines(r.out), c.stores);
  }

  // Neither a file nor the demo: every command that reads Outlook says how to give one, and the
  // journal, which needs no Outlook, still runs.
  ProcessOptions empty;
  // An empty RAVLEN_MAILBOX must fail just like the default options do, not count as a file name.
  empty.environment["RAVLEN_MAILBOX"] = "";
  for (const ProcessOptions& options : {ProcessOptions{}, empty}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"stores"},
          std::vector<std::string>{"read", "--store", "Persönliche Ordner", "--folder", "K"}}) {
      SCOPED_TRACE(testing::PrintToString(args));
      const ProcessResult r = Run(args, options);
      // Exit status 2 with nothing on standard output, for stores and read alike.
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_THAT(r.out, IsEmpty());
      EXPECT_EQ(r.err,
                "ravlen-cli: Outlook is not reachable: there is no Outlook on this system; give "
                "an Outlook data file (.pst or .ost) or a mailbox file with --mailbox FILE (or "
                "in RAVLEN_MAILBOX), or --demo for the demo mailbox\n");
    }
  }
  // Run with the default options, so the journal needs neither a mailbox nor the demo.
  const ProcessResult journal = Run({"journal"});
  EXPECT_EQ(journal.exitCode, 0) << journal.err;
}

TEST_F(CliTest, OlderOutlookListsItsStoresThroughTheTopLevelFolders) {
  auto mailbox = TwoStores();
  // Only the version changes. The listings must stay the same as with TwoStores' own version.
  mailbox["version"] = "11.0.8312";
  const auto path = WriteMailbox(mailbox);
  const ProcessResult stores = Run({"--mailbox", path.string(), "stores"});
  EXPECT_EQ(stores.exitCode, 0) << stores.err;
  EXPECT_THAT(Lines(stores.out), ElementsAre("Persönliche Ordner", "Archiv"));
  const ProcessResult folders = Run({"--mailbox", path.string(), "folders", "--store", "Archiv"});
  EXPECT_EQ(folders.exitCode, 0) << folders.err;
  // Archiv has no folders, so the listing prints nothing and still succeeds.
  EXPECT_THAT(folders.out, IsEmpty());
}

TEST_F(CliTest, FoldersListsEveryFolderByItsPathWithKindAndCount) {
  auto mailbox = TwoStores();
  // Index 1 is Kontakte. Lieferanten goes below it, and "2019/2020" below Lieferanten.
  mailbox["stores"][0]["folders"][1]["folders"] =
      nlohmann::json::array({Folder("Lieferanten", 2, {NamedContact("L")})});
  mailbox["stores"][0]["folders"][1]["folders"][0]["folders"] =
      nlohmann::json::array({Folder("2019/2020", 2, {NamedContact("Mittermeier")})});
  const auto path = WriteMailbox(mailbox);

  const ProcessResult r =
      Run({"--mailbox", path.string(), "folders", "--store", "Persönliche Ordner"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Each line is path, kind and item count, separated by TABs. Parents come before their
  // subfolders, in file order. Names are joined with "/", and a "/" inside a name is written "\/",
  // so "2019/2020" cannot read as two levels.
  EXPECT_THAT(Lines(r.out),
              ElementsAre("Posteingang\tother\t1", "Kontakte\tcontacts\t3",
                          "Kontakte/Lieferanten\tcontacts\t1",
                          "Kontakte/Lieferanten/2019\\/2020\tcontacts\t1", "Kalender\tcalendar\t0",
                          "Aufgaben\ttasks\t1", "Journal\tother\t0", "Notizen\tother\t0"));
  // --folder takes the path as listed.
  const ProcessResult read =
      Run({"--mailbox", path.string(), "read", "--store", "Persönliche Ordner", "--folder",
           "Kontakte/Lieferanten/2019\\/2020"});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  // Mittermeier is the folder's only item, so one line of output means one item was read.
  ASSERT_EQ(Lines(read.out).size(), 1u);
  EXPECT_THAT(read.out, HasSubstr("Mittermeier"));

  // A store without folders prints nothing and exits with 0.
  const ProcessResult empty = Run({"--mailbox", path.string(), "folders", "--store", "Archiv"});
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_THAT(empty.out, IsEmpty());
}

// Outlook's hidden folders, and the folders inside them, are listed only with --all-folders.
TEST_F(CliTest, FoldersLeavesOutHiddenFoldersUnlessAskedFor) {
  auto mailbox = TwoStores();
  // A reference, so the changes below go into the mailbox that is then written.
  auto& store = mailbox["stores"][0]["folders"];
  // PersonMetadata comes with a child, Unter, and with Lieferanten beside it. Hiding the folder
  // must also hide the child but not the sibling.
  store[1]["folders"] = nlohmann::json::array(
      {Folder("PersonMetadata", 2, {NamedContact("M")}), Folder("Lieferanten", 2, {})});
  store[1]["folders"][0]["folders"] = nlohmann::json::array({Folder("Unter", 2, {})});
  // Two more top-level folders, appended after Notizen, so with --all-folders they come last.
  store.push_back(Folder("{A9E2BC46-B3A0-4243-B315-60D991004455}", 2, {}));
  store.push_back(Folder("Recipient Cache", 2, {NamedContact("R")}));
  const auto path = WriteMailbox(mailbox);
  const std::vector<std::string> own = {
      "Posteingang\tother\t1", "Kontakte\tcontacts\t3", "Kontakte/Lieferanten\tcontacts\t0",
      "Kalender\tcalendar\t0", "Aufgaben\ttasks\t1",    "Journal\tother\t0",
      "Notizen\tother\t0"};
  const ProcessResult plain =
      Run({"--mailbox", path.string(), "folders", "--store", "Persönliche Ordner"});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  // Without --all-folders, PersonMetadata, Unter and the two appended folders are gone, while
  // Lieferanten and its count stay.
  EXPECT_EQ(Lines(plain.out), own);

  const ProcessResult all = Run(
      {"--mailbox", path.string(), "folders", "--store", "Persönliche Ordner", "--all-folders"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  // With the flag, every folder appears in file order, hidden ones at their place among their
  // siblings.
  EXPECT_THAT(
      Lines(all.out),
      ElementsAre(
          "Posteingang\tother\t1", "Kontakte\tcontacts\t3", "Kontakte/PersonMetadata\tcontacts\t1",
          "Kontakte/PersonMetadata/Unter\tcontacts\t0", "Kontakte/Lieferanten\tcontacts\t0",
          "Kalender\tcalendar\t0", "Aufgaben\ttasks\t1", "Journal\tother\t0", "Notizen\tother\t0",
          "{A9E2BC46-B3A0-4243-B315-60D991004455}\tcontacts\t0", "Recipient Cache\tcontacts\t1"));
}

// A TAB or an ESC in a folder's name is shown as `containers` shows a server's ids, so that no
// name can shift a column or reach the terminal; --folder takes the path as listed, or as it is.
TEST_F(CliTest, FolderNamesWithControlCharactersAreListedEscapedAndFoundAsListed) {
  // A TAB in a name, a name that already reads as its escaped form, a name with control
  // characters, and an empty name.
  const auto path = WriteMailbox(OneStoreMailbox({
                                     Folder("Tab\tName", 2, {NamedContact("Tabulator")}),
                                     Folder("Tab\\x09Name", 2, {NamedContact("Backslash")}),
                                     Folder("Esc\x1b]0;Titel\x07", 3, {NamedTask("Escape")}),
                                     Folder("", 1, {}),
                                 }))
                        .string();
  const ProcessResult list = Run({"--mailbox", path, "folders", "--store", "Persönliche Ordner"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // The TAB becomes \x09 and a backslash already in a name is doubled, so the two Tab folders
  // still list differently. Control characters become \xHH with upper-case hex. The empty name
  // leaves a line that starts with the TAB.
  EXPECT_THAT(Lines(list.out),
              ElementsAre("Tab\\x09Name\tcontacts\t1", "Tab\\\\x09Name\tcontacts\t1",
                          "Esc\\x1B]0;Titel\\x07\ttasks\t1", "\tcalendar\t0"));

  const struct {
    std::string folder;
    std::string found, notFound;  // a subject of the folder read, and one of another
  } cases[] = {
      {"Tab\\x09Name", "Tabulator", "Backslash"},    // as listed
      {"Tab\tName", "Tabulator", "Backslash"},       // as it is
      {"Tab\\\\x09Name", "Backslash", "Tabulator"},  // the name with a backslash, as listed
      {"Esc\\x1B]0;Titel\\x07", "Escape", "Tabulator"},
      {"Esc\x1b]0;Titel\x07", "Escape", "Tabulator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const ProcessResult r =
        Run({"--mailbox", path, "read", "--store", "Persönliche Ordner", "--folder", c.folder});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.found));
    // The other folder's item must be absent, so each form selects exactly one folder.
    EXPECT_THAT(r.out, Not(HasSubstr(c.notFound)));
  }
}

// The server's ids in the journal may hold anything: listed, they are escaped as `containers`
// escapes them, and --forget takes a target as listed or as it is.
TEST_F(CliTest, JournalShowsControlCharactersInServerIdsEscaped) {
  // The program reads its journal from this place under dir_, as the listing below shows.
  const std::filesystem::path journal = dir_ / "state" / "ravlen" / "journal.jsonl";
  std::filesystem::create_directories(journal.parent_path());
  const auto line = [](const std::string& server, const std::string& account,
                       const std::string& container, const std::string& entry) {
    // One JSON record per line. The target of an entry is the server, account and container
    // together.
    return nlohmann::json{{"v", 1},
                          {"time", "2026-04-01T10:00:00"},
                          {"server", server},
                          {"account", account},
                          {"container", container},
                          {"kind", "task"},
                          {"store", "S"},
                          {"entry", entry}}
               .dump() +
           "\n";
  };
  const std::string hostile = "https://h\x1b]0;x\x07/";
  // The first two lines share one target, so the listing counts them together; the third line has
  // a target of its own.
  WriteFile(journal, line(hostile, "1\t2", "7\n8", "E1") + line(hostile, "1\t2", "7\n8", "E2") +
                         line("https://ok/", "1", "9", "E3"));

  // The target is written server, "#", account, "/", container, with each control character
  // escaped. The account "1\t2" becomes "1\x092", and the container "7\n8" becomes "7\x0A8".
  const std::string listed = "https://h\\x1B]0;x\\x07/#1\\x092/7\\x0A8";
  const ProcessResult list = Run({"journal"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // Each line starts with the escaped target, a TAB and its number of journal lines: 2 for the
  // first target, 1 for the second.
  EXPECT_THAT(Lines(list.out),
              ElementsAre(StartsWith("https://h\\x1B]0;x\\x07/#1\\x092/7\\x0A8\t2\t"),
                          StartsWith("https://ok/#1/9\t1\t")));

  const ProcessResult unknown = Run({"journal", "--forget", "https://h/#1/2"});
  // An unknown target is refused with exit status 2. The message lists every known target,
  // escaped, on its own line indented two spaces.
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_THAT(unknown.err, HasSubstr("\n  " + listed + "\n  https://ok/#1/9\n"));

  const ProcessResult asListed = Run({"journal", "--forget", listed});
  EXPECT_EQ(asListed.exitCode, 0) << asListed.err;
  // Forgetting by the escaped form removes both lines of that target.
  EXPECT_EQ(asListed.out, "forgot 2 lines of " + listed + "\n");
  // This target has no control characters, so its listed form and its plain form are the same
  // text.
  const ProcessResult asItIs = Run({"journal", "--forget", "https://ok/#1/9"});
  EXPECT_EQ(asItIs.exitCode, 0) << asItIs.err;
  // Both targets are forgotten, so the listing is empty.
  EXPECT_EQ(Run({"journal"}).out, "");
}

TEST_F(CliTest, HelpAndVersion) {
  const struct {
    std::vector<std::string> args;
    std::string usage;
  } cases[] = {
      {{"--help"}, "Usage: ravlen-cli [--mailbox FILE | --demo] COMMAND [OPTIONS]"},
      {{"-h"}, "Usage: ravlen-cli [--mailbox FILE | --demo] COMMAND [OPTIONS]"},
      {{"stores", "--help"}, "Usage: ravlen-cli [--mailbox FILE | --demo] stores"},
      {{"folders", "--help"}, "Usage: ravlen-cli [--mailbox FILE | --demo] folders --store NAME"},
      {{"read", "--help"},
       "Usage: ravlen-cli [--mailbox FILE | --demo] read --store NAME --folder NAME [--output "
       "FILE]"},
      {{"containers", "--help"}, "Usage: ravlen-cli containers --server URL --user NAME"},
      {{"import", "--help"}, "Usage: ravlen-cli [--mailbox FILE | --demo] import --server URL"},
      {{"journal", "--help"}, "Usage: ravlen-cli journal [--forget TARGET]"},
      // Help wins over what else is wrong, and needs no mailbox.
      {{"--mailbox", "/nonexistent/mailbox.json", "read", "--bogus", "--help"},
       "Usage: ravlen-cli [--mailbox FILE | --demo] read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProcessResult r = Run(c.args);
    // Help and version always exit with 0 and write to standard output, not standard error.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, StartsWith(c.usage));
    EXPECT_THAT(r.err, IsEmpty());
  }

  const ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // The version comes from the same header the program is built with.
  EXPECT_EQ(version.out, std::string("ravlen-cli ") + RAVLEN_VERSION + "\n");
}

// Output that is lost is never a success, for every command.
TEST_F(CliTest, LostOutputExitsWithTwoAndSaysSo) {
  const auto mailbox = WriteMailbox(TwoStores()).string();
  const std::string toStdout = "ravlen-cli: cannot write to standard output\n";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--mailbox", mailbox, "stores"}, toStdout},
      {{"--mailbox", mailbox, "folders", "--store", "Persönliche Ordner"}, toStdout},
      {{"--mailbox", mailbox, "read", "--store", "Persönliche Ordner", "--folder", "Kontakte"},
       toStdout},
      {{"--mailbox", mailbox, "read", "--store", "Persönliche Ordner", "--folder", "Kontakte",
        "--output", "/dev/full"},
       "ravlen-cli: cannot write the output file \"/dev/full\"\n"},
      {{"--help"}, toStdout},
      {{"--version"}, toStdout},
  };
  // Standard output goes either to /dev/full, where writes fail, or is closed entirely, as the
  // trace labels show.
  for (const auto output : {ProcessOptions::Output::Full, ProcessOptions::Output::Closed}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.args) +
                   (output == ProcessOptions::Output::Full ? " >/dev/full" : " >&-"));
      ProcessOptions options;
      options.standardOutput = output;
      const ProcessResult r = Run(c.args, options);
      // Exit status 2 even for --help and --version, whose work is only the writing.
      EXPECT_EQ(r.exitCode, 2);
      // EndsWith, since other text may come before the final message.
      EXPECT_THAT(r.err, testing::EndsWith(c.error));
    }
  }
}

// The exit statuses of the real program; what each command line means is cli_command_line_test's.
TEST_F(CliTest, ExitStatusSaysWhetherEverythingWasDone) {
  auto mailbox = TwoStores();
  // Index 1 is Kontakte. Its new contact D has a Subject that fails with "verweigert", so reading
  // Kontakte meets one failure while the other folders read cleanly.
  mailbox["stores"][0]["folders"][1]["items"].push_back(
      NamedContact("D", {{"Subject", Failing("verweigert")}}));
  const std::string path = WriteMailbox(mailbox).string();
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // exactly
  } cases[] = {
      {{"--mailbox", path, "folders", "--store", "Persönliche Ordner"}, 0, ""},
      {{"--mailbox", path, "read", "--store", "Persönliche Ordner", "--folder", "Aufgaben"}, 0, ""},
      {{"--mailbox", path, "read", "--store", "Persönliche Ordner", "--folder", "Kontakte"}, 1, ""},
      {{"read", "--store", "A"},
       2,
       "ravlen-cli: read needs --folder NAME\nTry 'ravlen-cli read --help'.\n"},
      // The message reaches the terminal harmless, whatever the arguments hold.
      {{"li\x1b]0;x\x07st"},
       2,
       "ravlen-cli: unknown command 'li\\x1B]0;x\\x07st'\nTry 'ravlen-cli --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Status 1: the command ran, but an item failed, and the failure is named on standard error.
    if (c.exitCode == 1) {
      EXPECT_THAT(r.err, HasSubstr("Fehler EOleException: verweigert"));
    } else if (c.exitCode == 2) {
      EXPECT_THAT(r.out, IsEmpty());
      EXPECT_EQ(r.err, c.err);
    } else {
      // Status 0: no failure is reported.
      EXPECT_THAT(r.err, Not(HasSubstr("Fehler")));
    }
  }
}

TEST_F(CliTest, OptionValuesMayFollowAnEqualsSign) {
  const auto mailbox = WriteMailbox(TwoStores());
  const ProcessResult r =
      Run({"--mailbox=" + mailbox.string(), "folders", "--store=Persönliche Ordner"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // TwoStores' first store has six folders and no subfolders, so six lines show the store was
  // found through "--store=".
  EXPECT_EQ(Lines(r.out).size(), 6u);
}

TEST_F(CliTest, UnknownStoreOrFolderExitsWithTwoAndNamesWhatThereIs) {
  const auto mailbox = WriteMailbox(TwoStores()).string();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"folders", "--store", "Outlook"},
       "there is no store named \"Outlook\" (stores: \"Persönliche Ordner\", \"Archiv\")"},
      // Names match exactly, also where Outlook itself would ignore the letter case.
      {{"folders", "--store", "archiv"}, "there is no store named \"archiv\""},
      {{"read", "--store", "Archiv", "--folder", "Kontakte"},
       "the store \"Archiv\" has no folder named \"Kontakte\" (it has no folders)"},
      {{"read", "--store", "Persönliche Ordner", "--folder", "kontakte"},
       "the store \"Persönliche Ordner\" has no folder named \"kontakte\" (folders: "
       "\"Posteingang\", \"Kontakte\", \"Kalender\", \"Aufgaben\", \"Journal\", \"Notizen\")"},
      {{"read", "--store", "Persönliche Ordner", "--folder", "Kontakte "},
       "has no folder named \"Kontakte \""},
  };
  for (const auto& c : cases) {
    // The mailbox option goes first, since it must stand before the command.
    std::vector<std::string> args = {"--mailbox", mailbox};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_THAT(r.err, StartsWith("ravlen-cli: "));
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST_F(CliTest, MailboxThatCannotServeAsOutlookExitsWithTwoAndSaysWhy) {
  // Never created, so the program meets a missing file.
  const std::filesystem::path missing = dir_ / "missing.json";
  const std::filesystem::path malformed = dir_ / "malformed.json";
  WriteFile(malformed, "{\n  \"version\": \"16.0\",\n  \"stores\": [ \n");
  // The expected message for this file must name the version.
  const std::filesystem::path noVersion = WriteMailbox(Mailbox({}, "16"), "noversion.json");
  // The test directory itself, a directory where a file is expected.
  const std::filesystem::path folder = dir_;

  const struct {
    std::filesystem::path mailbox;
    std::vector<std::string> details;
  } cases[] = {
      {missing, {"missing.json"}},
      {malformed, {"malformed.json", "line 4"}},
      {noVersion, {"noversion.json", "version"}},
      {folder, {folder.filename().string()}},
  };
  for (const auto& c : cases) {
    // Each command that reads Outlook must refuse each unusable mailbox the same way.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"stores"},
          std::vector<std::string>{"folders", "--store", "Persönliche Ordner"},
          std::vector<std::string>{"read", "--store", "Persönliche Ordner", "--folder", "K"}}) {
      std::vector<std::string> args = {"--mailbox", c.mailbox.string()};
      args.insert(args.end(), command.begin(), command.end());
      SCOPED_TRACE(testing::PrintToString(args));
      const ProcessResult r = Run(args);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_THAT(r.out, IsEmpty());
      // Every case reports that Outlook is not reachable, then the reason with the given details.
      EXPECT_THAT(r.err, StartsWith("ravlen-cli: Outlook is not reachable: "));
      for (const std::string& detail : c.details) {
        EXPECT_THAT(r.err, HasSubstr(detail));
      }
    }
  }
}

}  // namespace
}  // namespace ravlen::test
