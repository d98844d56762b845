// stores, folders, help and the command line, run through the real ravlen-cli.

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
using testing::StartsWith;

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
  const ProcessResult r = Run({"--mailbox", mailbox.string(), "stores"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(Lines(r.out), ElementsAre("Persönliche Ordner", "Archiv"));
  EXPECT_THAT(r.err, IsEmpty());
}

TEST_F(CliTest, MailboxComesFromTheOptionThenTheEnvironmentThenTheDemo) {
  const auto mailbox = WriteMailbox(TwoStores());
  const auto other = WriteMailbox(Mailbox({Store("Anderer Speicher", {})}), "other.json");

  ProcessOptions fromEnvironment;
  fromEnvironment.environment["RAVLEN_MAILBOX"] = other.string();
  EXPECT_THAT(Lines(Run({"stores"}, fromEnvironment).out), ElementsAre("Anderer Speicher"));

  const ProcessResult optionFirst = Run({"--mailbox", mailbox.string(), "stores"}, fromEnvironment);
  EXPECT_THAT(Lines(optionFirst.out), ElementsAre("Persönliche Ordner", "Archiv"));

  const ProcessResult demo = Run({"stores"});
  EXPECT_EQ(demo.exitCode, 0) << demo.err;
  EXPECT_THAT(Lines(demo.out), ElementsAre("Persönliche Ordner", "Archiv 2012"));
}

TEST_F(CliTest, OlderOutlookListsItsStoresThroughTheTopLevelFolders) {
  auto mailbox = TwoStores();
  mailbox["version"] = "11.0.8312";
  const auto path = WriteMailbox(mailbox);
  const ProcessResult stores = Run({"--mailbox", path.string(), "stores"});
  EXPECT_EQ(stores.exitCode, 0) << stores.err;
  EXPECT_THAT(Lines(stores.out), ElementsAre("Persönliche Ordner", "Archiv"));
  const ProcessResult folders = Run({"--mailbox", path.string(), "folders", "--store", "Archiv"});
  EXPECT_EQ(folders.exitCode, 0) << folders.err;
  EXPECT_THAT(folders.out, IsEmpty());
}

TEST_F(CliTest, FoldersListsEveryFolderByItsPathWithKindAndCount) {
  auto mailbox = TwoStores();
  mailbox["stores"][0]["folders"][1]["folders"] =
      nlohmann::json::array({Folder("Lieferanten", 2, {NamedContact("L")})});
  mailbox["stores"][0]["folders"][1]["folders"][0]["folders"] =
      nlohmann::json::array({Folder("2019/2020", 2, {NamedContact("Mittermeier")})});
  const auto path = WriteMailbox(mailbox);

  const ProcessResult r =
      Run({"--mailbox", path.string(), "folders", "--store", "Persönliche Ordner"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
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
  ASSERT_EQ(Lines(read.out).size(), 1u);
  EXPECT_THAT(read.out, HasSubstr("Mittermeier"));

  const ProcessResult empty = Run({"--mailbox", path.string(), "folders", "--store", "Archiv"});
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_THAT(empty.out, IsEmpty());
}

TEST_F(CliTest, HelpAndVersion) {
  const struct {
    std::vector<std::string> args;
    std::string usage;
  } cases[] = {
      {{"--help"}, "Usage: ravlen-cli [--mailbox FILE] COMMAND [OPTIONS]"},
      {{"-h"}, "Usage: ravlen-cli [--mailbox FILE] COMMAND [OPTIONS]"},
      {{"stores", "--help"}, "Usage: ravlen-cli [--mailbox FILE] stores"},
      {{"folders", "--help"}, "Usage: ravlen-cli [--mailbox FILE] folders --store NAME"},
      {{"read", "--help"},
       "Usage: ravlen-cli [--mailbox FILE] read --store NAME --folder NAME [--output FILE]"},
      {{"containers", "--help"}, "Usage: ravlen-cli containers --server URL --user NAME"},
      {{"import", "--help"}, "Usage: ravlen-cli [--mailbox FILE] import --server URL"},
      // Help wins over what else is wrong, and needs no mailbox.
      {{"--mailbox", "/nonexistent/mailbox.json", "read", "--bogus", "--help"},
       "Usage: ravlen-cli [--mailbox FILE] read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, StartsWith(c.usage));
    EXPECT_THAT(r.err, IsEmpty());
  }

  const ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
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
  for (const auto output : {ProcessOptions::Output::Full, ProcessOptions::Output::Closed}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.args) +
                   (output == ProcessOptions::Output::Full ? " >/dev/full" : " >&-"));
      ProcessOptions options;
      options.standardOutput = output;
      const ProcessResult r = Run(c.args, options);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_THAT(r.err, testing::EndsWith(c.error));
    }
  }
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndPointToTheHelp) {
  const auto mailbox = WriteMailbox(TwoStores()).string();
  const struct {
    std::vector<std::string> args;
    std::string message;
    std::string hint;
  } cases[] = {
      {{}, "no command given", "Try 'ravlen-cli --help'."},
      {{"--mailbox", mailbox}, "no command given", "Try 'ravlen-cli --help'."},
      {{"list"}, "unknown command 'list'", "Try 'ravlen-cli --help'."},
      {{"--verbose", "stores"}, "unknown option '--verbose'", "Try 'ravlen-cli --help'."},
      {{"--mailbox"}, "--mailbox needs a value", "Try 'ravlen-cli --help'."},
      {{"--mailbox="}, "--mailbox needs a file name", "Try 'ravlen-cli --help'."},
      {{"--mailbox", mailbox, "--mailbox", mailbox, "stores"},
       "--mailbox is given twice",
       "Try 'ravlen-cli --help'."},
      {{"stores", "extra"}, "unexpected argument 'extra'", "Try 'ravlen-cli stores --help'."},
      {{"stores", "--store", "X"},
       "unknown option '--store' for stores",
       "Try 'ravlen-cli stores --help'."},
      {{"folders"}, "folders needs --store NAME", "Try 'ravlen-cli folders --help'."},
      {{"folders", "--store"}, "--store needs a value", "Try 'ravlen-cli folders --help'."},
      {{"folders", "--store", "A", "--store", "B"},
       "--store is given twice",
       "Try 'ravlen-cli folders --help'."},
      {{"read", "--store", "A"}, "read needs --folder NAME", "Try 'ravlen-cli read --help'."},
      {{"read", "--folder", "K"}, "read needs --store NAME", "Try 'ravlen-cli read --help'."},
      {{"read", "--store", "A", "--folder", "K", "--output="},
       "--output needs a file name",
       "Try 'ravlen-cli read --help'."},
      {{"read", "--store", "A", "--folder", "K", "--mailbox", mailbox},
       "--mailbox stands before the command",
       "Try 'ravlen-cli read --help'."},
      {{"containers", "--server", "http://h/", "--user", "u"},
       "containers needs --application NAME",
       "Try 'ravlen-cli containers --help'."},
      {{"containers", "--server", "http://h/", "--user", "u", "--application", "Journal"},
       "--application is Addressbook, Calendar or Tasks, not 'Journal'",
       "Try 'ravlen-cli containers --help'."},
      {{"containers", "--server", "http://h/", "--user", "u", "--application", "Tasks", "--timeout",
        "0"},
       "--timeout needs a number of seconds above 0, not '0'",
       "Try 'ravlen-cli containers --help'."},
      {{"import", "--user", "u", "--store", "A", "--folder", "K", "--target", "T"},
       "import needs --server URL",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--folder", "K"},
       "import needs --target NAME or --target-id ID",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--folder", "K",
        "--target", "T", "--target-id", "7"},
       "give either --target or --target-id, not both",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--folder", "K",
        "--target-id", "7", "--shared"},
       "--shared goes with --target NAME",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--folder", "K",
        "--target", "T", "--log="},
       "--log needs a file name",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A"},
       "import needs --folder NAME",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--all", "--folder", "K"},
       "give either --folder or --all, not both",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--all", "--target", "T"},
       "--all chooses the target per folder: use --map FOLDER=TARGET",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--all", "--shared"},
       "--shared goes with --target NAME or --map FOLDER=TARGET",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--folder", "K",
        "--target", "T", "--map", "K=T"},
       "--map goes with --all",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--all", "--map", "K"},
       "--map needs FOLDER=TARGET, not 'K'",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--all", "--map=K="},
       "--map needs FOLDER=TARGET, not 'K='",
       "Try 'ravlen-cli import --help'."},
      {{"import", "--server", "http://h/", "--user", "u", "--store", "A", "--all", "--map", "K=T",
        "--map", "K=U"},
       "--map names the folder 'K' twice",
       "Try 'ravlen-cli import --help'."},
      // The password is never an option.
      {{"import", "--server", "http://h/", "--user", "u", "--password", "geheim"},
       "unknown option '--password' for import",
       "Try 'ravlen-cli import --help'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_EQ(r.err, "ravlen-cli: " + c.message + "\n" + c.hint + "\n");
  }
}

TEST_F(CliTest, OptionValuesMayFollowAnEqualsSign) {
  const auto mailbox = WriteMailbox(TwoStores());
  const ProcessResult r =
      Run({"--mailbox=" + mailbox.string(), "folders", "--store=Persönliche Ordner"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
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
  const std::filesystem::path missing = dir_ / "missing.json";
  const std::filesystem::path malformed = dir_ / "malformed.json";
  WriteFile(malformed, "{\n  \"version\": \"16.0\",\n  \"stores\": [ \n");
  const std::filesystem::path noVersion = WriteMailbox(Mailbox({}, "16"), "noversion.json");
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
      EXPECT_THAT(r.err, StartsWith("ravlen-cli: Outlook is not reachable: "));
      for (const std::string& detail : c.details) {
        EXPECT_THAT(r.err, HasSubstr(detail));
      }
    }
  }
}

}  // namespace
}  // namespace ravlen::test
