// ravlen-cli import --all against the stand-in server over loopback HTTPS: every folder of a
// store arrives in its own target, with one login, one summary line per folder and one log; the
// journal per folder; a stop between folders.

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_import_fixture.h"
#include "tests/support/result_text.h"
#include "tests/support/scoped_env.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen::test {
namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;

const std::string kDone = " Einträge nach Zelmo 2.0 importiert";

class ImportAllTest : public ImportTest {
 protected:
  // import --all of the store `store` of `mailbox`.
  ProcessResult ImportAll(const std::string& mailbox, const std::string& store,
                          const std::vector<std::string>& more, ProcessOptions options = {}) {
    for (const auto& [name, value] : ServerOptions().environment) {
      options.environment.emplace(name, value);
    }
    std::vector<std::string> args = {"--mailbox", mailbox, "import",  "--server", Url(),
                                     "--user",    "demo",  "--store", store,      "--all"};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args, options);
  }

  // A personal server folder of the demo account made beside the ones it starts with.
  void AddContainer(const std::string& application, const std::string& name) {
    TZ20RpcOptions trusting;
    trusting.caFile = std::string(RAVLEN_TEST_CERT_DIR) + "/ca.pem";
    TZ20Rpc rpc(Url(), trusting);
    const Result<std::string> login = rpc.Login("demo", "demo");
    ASSERT_TRUE(login.ok()) << test::FailureText(login);
    const Result<std::string> added = rpc.AddContainer(application, name, "personal");
    ASSERT_TRUE(added.ok()) << test::FailureText(added);
    (void)rpc.Logout();
  }

  // What the server holds per server folder: records, and pictures beside them, as the entries
  // of the item lists count them.
  std::map<std::string, std::size_t> ArrivedPerContainer() {
    std::map<std::string, std::size_t> arrived;
    for (const json& r : StoredRecords()) {
      arrived[r["container"]] += r.contains("picture") ? 2 : 1;
    }
    return arrived;
  }

  // The subjects of the stored events per server folder.
  std::map<std::string, std::set<std::string>> EventsPerContainer() {
    std::map<std::string, std::set<std::string>> events;
    for (const json& r : StoredRecords("Calendar")) {
      events[r["container"]].insert(r["record"]["summary"].get<std::string>());
    }
    return events;
  }
};

// The entries of an item list that reach the server: all but the empty ones.
std::size_t Sent(const std::vector<std::string>& entries) {
  std::size_t sent = 0;
  for (const std::string& entry : entries) {
    sent += ValueOf(entry).empty() ? 0 : 1;
  }
  return sent;
}

// The log's lines without their CR LF.
std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF: " << text.substr(start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// Two calendars, one below the other, beside contacts, tasks and mail.
json TwoCalendars() {
  json calendar =
      Folder("Kalender", 1,
             {NamedAppointment("Zahnarzt", "2026-04-07 09:00:00", "2026-04-07 10:00:00"),
              NamedAppointment("Friseur", "2026-04-08 16:00:00", "2026-04-08 16:30:00")});
  calendar["folders"] = json::array(
      {Folder("Feiertage", 1,
              {NamedAppointment("Ostermontag", "2026-04-06 00:00:00", "2026-04-07 00:00:00"),
               NamedAppointment("Maifeiertag", "2026-05-01 00:00:00", "2026-05-02 00:00:00"),
               NamedAppointment("Pfingstmontag", "2026-05-25 00:00:00", "2026-05-26 00:00:00")})});
  return Mailbox(
      {Store("Ordner", {Folder("Posteingang", 0, {{{"Subject", "Hallo"}}}),
                        Folder("Kontakte", 2, {NamedContact("A"), NamedContact("B")}), calendar,
                        Folder("Aufgaben", 3, {NamedTask("T", {{"EntryID", "ID-T"}})})})});
}

// The subcalendar goes where --map sends it, the other folders into the first personal folder of
// their kind; a folder whose target is missing is left out and the others arrive. Run again,
// only what did not arrive is sent, and a third run skips everything, folder by folder.
TEST_F(ImportAllTest, EachFolderArrivesInItsTargetAndARerunSkipsWhatArrived) {
  StartServer();
  AddContainer("Calendar", "Feiertage");
  const std::string mailbox = WriteMailbox(TwoCalendars()).string();
  const std::string mapped = "Kalender/Feiertage=Feiertage";

  const ProcessResult dry = ImportAll(mailbox, "Ordner", {"--map", mapped, "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_THAT(Lines(dry.out), SizeIs(2 + 2 + 3 + 1));
  EXPECT_THAT(StoredRecords(), IsEmpty()) << "a dry run stores nothing";

  const std::size_t logins = ServerLog("Zelmobase.login").size();
  const std::string log = (dir_ / "first.log").string();
  const ProcessResult first =
      ImportAll(mailbox, "Ordner", {"--map", mapped, "--map", "Aufgaben=Erledigt", "--log", log});
  EXPECT_EQ(first.exitCode, 1) << first.err;
  EXPECT_THAT(
      Lines(first.out),
      ElementsAre("Kontakte -> " + std::string(kContacts) + ": 2" + kDone,
                  "Kalender -> " + std::string(kCalendar) + ": 2" + kDone,
                  "Kalender/Feiertage -> Feiertage: 3" + kDone, "Aufgaben: nicht importiert",
                  // The folder not imported counts among what was not sent.
                  "Insgesamt: 7 von 8 Einträgen nach Zelmo 2.0 importiert, 1 nicht "
                  "übertragen"));
  EXPECT_THAT(first.err, HasSubstr("ravlen-cli: Aufgaben: there is no personal Tasks folder "
                                   "named \"Erledigt\""));
  EXPECT_THAT(LogLines(ReadFile(log)),
              ElementsAre("Aufgaben", StartsWith("Not imported: there is no personal Tasks")));
  EXPECT_THAT(ServerLog("Zelmobase.login"), SizeIs(logins + 1)) << "one login for the store";
  EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "picture files left behind";
  const std::map<std::string, std::set<std::string>> events = {
      {kCalendar, {"Zahnarzt", "Friseur"}},
      {"Feiertage", {"Ostermontag", "Maifeiertag", "Pfingstmontag"}}};
  EXPECT_EQ(EventsPerContainer(), events);
  EXPECT_EQ(ArrivedPerContainer(),
            (std::map<std::string, std::size_t>{{kContacts, 2}, {kCalendar, 2}, {"Feiertage", 3}}));

  const std::string skipped = " übersprungen, bereits importiert";
  const ProcessResult second = ImportAll(mailbox, "Ordner", {"--map", mapped});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_THAT(Lines(second.out),
              ElementsAre("Kontakte -> " + std::string(kContacts) +
                              ": 0 von 2 Einträgen nach Zelmo 2.0 importiert, 2" + skipped,
                          "Kalender -> " + std::string(kCalendar) +
                              ": 0 von 2 Einträgen nach Zelmo 2.0 importiert, 2" + skipped,
                          "Kalender/Feiertage -> Feiertage: 0 von 3 Einträgen nach Zelmo 2.0 "
                          "importiert, 3" +
                              skipped,
                          "Aufgaben -> " + std::string(kTasks) + ": 1" + kDone,
                          "Insgesamt: 1 von 8 Einträgen nach Zelmo 2.0 importiert, 7" + skipped));

  const std::string again = (dir_ / "again.log").string();
  const ProcessResult third = ImportAll(mailbox, "Ordner", {"--map", mapped, "--log", again});
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(Lines(third.out).back(),
            "Insgesamt: 0 von 8 Einträgen nach Zelmo 2.0 importiert, 8" + skipped);
  std::vector<std::string> headings;
  std::size_t skips = 0;
  for (const std::string& line : LogLines(ReadFile(again))) {
    if (line.starts_with("Item No. ")) {
      skips += line.ends_with("\" -> skipped, imported before") ? 1 : 0;
    } else {
      headings.push_back(line);
    }
  }
  EXPECT_THAT(
      headings,
      ElementsAre("Kontakte -> " + std::string(kContacts), "Kalender -> " + std::string(kCalendar),
                  "Kalender/Feiertage -> Feiertage", "Aufgaben -> " + std::string(kTasks)));
  EXPECT_EQ(skips, 8u);
  EXPECT_EQ(ArrivedPerContainer(),
            (std::map<std::string, std::size_t>{
                {kContacts, 2}, {kCalendar, 2}, {"Feiertage", 3}, {kTasks, 1}}));
}

// What --map may name is checked against the store before anything is sent.
TEST_F(ImportAllTest, AMapThatNamesNoImportableFolderIsAUsageError) {
  StartServer();
  const std::string mailbox = WriteMailbox(TwoCalendars()).string();
  const struct {
    std::string map, message;
  } cases[] = {
      {"Feiertage=X",
       "--map names the folder \"Feiertage\", which the store \"Ordner\" does not have"},
      {"Posteingang=X",
       "--map names the folder \"Posteingang\", which holds neither contacts nor "
       "calendar items nor tasks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    const ProcessResult r = ImportAll(mailbox, "Ordner", {"--map", c.map});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_EQ(r.err, "ravlen-cli: " + c.message + "\n");
  }
  EXPECT_THAT(ServerLog("Zelmobase.login"), IsEmpty());
}

// Folder names with control characters reach the terminal escaped, as `folders` lists them, and
// --map takes them as listed or as they are; "=TARGET" maps the folder whose name is empty.
TEST_F(ImportAllTest, OddFolderNamesAreShownEscapedAndCanBeMapped) {
  StartServer();
  AddContainer("Calendar", "Feiertage");
  AddContainer("Tasks", "Erledigt");
  const std::string mailbox =
      WriteMailbox(
          Mailbox({Store("Ordner", {Folder("Tab\tKontakte", 2, {NamedContact("A")}),
                                    Folder("Esc\x1b]0;x\x07", 1,
                                           {NamedAppointment("Zahnarzt", "2026-04-07 09:00:00",
                                                             "2026-04-07 10:00:00")}),
                                    Folder("", 3, {NamedTask("T", {{"EntryID", "ID-T"}})})})}))
          .string();
  const ProcessResult r = ImportAll(mailbox, "Ordner",
                                    {"--map", "Tab\tKontakte=Nirgends", "--map",
                                     "Esc\\x1B]0;x\\x07=Feiertage", "--map", "=Erledigt"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(Lines(r.out),
              ElementsAre("Tab\\x09Kontakte: nicht importiert",
                          "Esc\\x1B]0;x\\x07 -> Feiertage: 1" + kDone, " -> Erledigt: 1" + kDone,
                          "Insgesamt: 2 von 3 Einträgen nach Zelmo 2.0 importiert, "
                          "1 nicht übertragen"));
  EXPECT_THAT(r.err, HasSubstr("ravlen-cli: Tab\\x09Kontakte: there is no personal Addressbook "
                               "folder named \"Nirgends\""));
  EXPECT_THAT(r.err, Not(HasSubstr("\x1b")));
  EXPECT_EQ(ArrivedPerContainer(),
            (std::map<std::string, std::size_t>{{"Feiertage", 1}, {"Erledigt", 1}}));
}

// Outlook's hidden folders are no person's data: --all leaves them out unless --all-folders asks
// for them or a --map names one.
TEST_F(ImportAllTest, HiddenFoldersOnlyWhenAskedForOrMapped) {
  StartServer();
  AddContainer("Addressbook", "Versteckt");
  auto kontakte = Folder("Kontakte", 2, {NamedContact("A")});
  kontakte["folders"] = nlohmann::json::array(
      {Folder("PersonMetadata", 2, {NamedContact("Meta")}),
       Folder("{06967759-274D-40B2-A3EB-D7F9E73727D7}", 2, {NamedContact("Guid")})});
  const std::string mailbox =
      WriteMailbox(Mailbox({Store("Ordner", {kontakte, Folder("Recipient Cache", 2,
                                                              {NamedContact("Cache")})})}))
          .string();
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, {"Kontakte -> " + std::string(kContacts) + ": 1" + kDone, "Insgesamt: 1" + kDone}},
      {{"--map", "Recipient Cache=Versteckt"},
       {"Kontakte -> " + std::string(kContacts) + ": 1" + kDone,
        "Recipient Cache -> Versteckt: 1" + kDone, "Insgesamt: 2" + kDone}},
      {{"--all-folders"},
       {"Kontakte -> " + std::string(kContacts) + ": 1" + kDone,
        "Kontakte/PersonMetadata -> " + std::string(kContacts) + ": 1" + kDone,
        "Kontakte/{06967759-274D-40B2-A3EB-D7F9E73727D7} -> " + std::string(kContacts) + ": 1" +
            kDone,
        "Recipient Cache -> " + std::string(kContacts) + ": 1" + kDone, "Insgesamt: 4" + kDone}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    // Each case sends everything, the contacts of the earlier ones included.
    std::vector<std::string> options = {"--again", "--ignore-duplicates"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ProcessResult r = ImportAll(mailbox, "Ordner", options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out), c.lines);
  }
}

// Sibling folders of one name, or of names that differ in letter case only, are told apart by
// their listed names ("Kontakte [2]") in `folders`, `read --folder`, `--map` and `--all`, which
// reads each whole and sends every item of each.
TEST_F(ImportAllTest, SameNamedSiblingFoldersAreEachListedReadAndSentWhole) {
  StartServer();
  AddContainer("Addressbook", "Zweite");
  const std::string mailbox =
      WriteMailbox(Mailbox({Store(
                       "Ordner", {Folder("Kontakte", 2, {NamedContact("A"), NamedContact("B")}),
                                  Folder("Kontakte", 2, {NamedContact("C")}),
                                  Folder("kontakte", 2,
                                         {NamedContact("D"), NamedContact("E"), NamedContact("F")}),
                                  Folder("Aufgaben", 3, {NamedTask("T1", {{"EntryID", "ID-T1"}})}),
                                  Folder("AUFGABEN", 3,
                                         {NamedTask("T2", {{"EntryID", "ID-T2"}}),
                                          NamedTask("T3", {{"EntryID", "ID-T3"}})})})}))
          .string();
  const struct {
    std::string path, kind;
    std::vector<std::string> labels;
  } folders[] = {
      {"Kontakte", "contacts", {"A", "B"}},          {"Kontakte [2]", "contacts", {"C"}},
      {"kontakte [3]", "contacts", {"D", "E", "F"}}, {"Aufgaben", "tasks", {"T1"}},
      {"AUFGABEN [2]", "tasks", {"T2", "T3"}},
  };
  std::vector<std::string> listing;
  for (const auto& f : folders) {
    listing.push_back(f.path + "\t" + f.kind + "\t" + std::to_string(f.labels.size()));
    const ProcessResult read =
        Run({"--mailbox", mailbox, "read", "--store", "Ordner", "--folder", f.path});
    EXPECT_EQ(read.exitCode, 0) << f.path << ": " << read.err;
    std::vector<std::string> labels;
    for (const std::string& line : Lines(read.out)) {
      // The label without a task's date, which follows the regional settings.
      labels.push_back(line.substr(0, std::min(line.find('='), line.find(" ("))));
    }
    EXPECT_EQ(labels, f.labels) << f.path;
  }
  const ProcessResult listed = Run({"--mailbox", mailbox, "folders", "--store", "Ordner"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(Lines(listed.out), listing);

  const ProcessResult r = ImportAll(mailbox, "Ordner", {"--map", "Kontakte [2]=Zweite"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(Lines(r.out), ElementsAre("Kontakte -> " + std::string(kContacts) + ": 2" + kDone,
                                        "Kontakte [2] -> Zweite: 1" + kDone,
                                        "kontakte [3] -> " + std::string(kContacts) + ": 3" + kDone,
                                        "Aufgaben -> " + std::string(kTasks) + ": 1" + kDone,
                                        "AUFGABEN [2] -> " + std::string(kTasks) + ": 2" + kDone,
                                        "Insgesamt: 9" + kDone));
  std::map<std::string, std::set<std::string>> arrived;
  for (const json& record : StoredRecords()) {
    const json& fields = record["record"];
    arrived[record["container"]].insert(
        (fields.contains("n_family") ? fields["n_family"] : fields["summary"]).get<std::string>());
  }
  EXPECT_EQ(arrived,
            (std::map<std::string, std::set<std::string>>{{kContacts, {"A", "B", "D", "E", "F"}},
                                                          {"Zweite", {"C"}},
                                                          {kTasks, {"T1", "T2", "T3"}}}));
}

// Ctrl-C stops the folder under way; no later folder is started, and both summaries still come.
TEST_F(ImportAllTest, AStopEndsTheFolderUnderWayAndStartsNoOther) {
  StartServer({"--fault", "Addressbook.saveContact:1:slow:50"});
  std::vector<json> contacts;
  for (int i = 0; i < 12; ++i) {
    contacts.push_back(NamedContact("Kontakt " + std::to_string(i)));
  }
  const std::string mailbox =
      WriteMailbox(Mailbox({Store("Ordner", {Folder("Kontakte", 2, contacts),
                                             Folder("Aufgaben", 3, {NamedTask("T")})})}))
          .string();
  ProcessOptions options;
  options.interruptAfter = "Importiere: Kontakt 3\n";
  const ProcessResult r = ImportAll(mailbox, "Ordner", {}, options);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_THAT(lines, SizeIs(2)) << r.out;
  EXPECT_THAT(lines[0], StartsWith("Kontakte -> " + std::string(kContacts) + ": "));
  EXPECT_THAT(lines[0], HasSubstr(" - abgebrochen, "));
  EXPECT_THAT(lines[0], testing::EndsWith(" von 12 Einträgen nicht übertragen"));
  EXPECT_THAT(lines[1], StartsWith("Insgesamt: "));
  EXPECT_THAT(lines[1], HasSubstr(" - abgebrochen, "));
  // The tasks folder, never started, counts among what was not sent.
  EXPECT_THAT(lines[1], testing::EndsWith(" von 13 Einträgen nicht übertragen"));
  EXPECT_THAT(r.err, Not(HasSubstr("Aufgaben")));
  EXPECT_THAT(StoredRecords("Tasks"), IsEmpty());
  EXPECT_THAT(ServerLogOnceThereAre("Zelmobase.logout", 1), SizeIs(1));
}

#ifdef RAVLEN_OUTLOOK_SAMPLES
// The sample data files: every contacts, calendar and tasks folder arrives whole in the first
// personal folder of its kind, several folders of one kind in the same one.
TEST_F(ImportAllTest, EveryFolderOfTheSampleFilesArrives) {
  const std::map<std::string, std::string> targets = {
      {"contacts", kContacts}, {"calendar", kCalendar}, {"tasks", kTasks}};
  for (const char* file : {"SampleContacts.pst", "dist-list.pst", "mtnman1965@outlook.com.ost"}) {
    SCOPED_TRACE(file);
    StartServer();
    const std::string mailbox = std::string(RAVLEN_OUTLOOK_SAMPLES) + "/" + file;
    const std::string store = Lines(Run({"--mailbox", mailbox, "stores"}).out).at(0);
    // The OST's nameless people records are duplicates of each other for the server.
    const ProcessResult r = ImportAll(mailbox, store, {"--ignore-duplicates"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "picture files left behind";
    const std::map<std::string, std::size_t> arrived = ArrivedPerContainer();

    const ProcessResult folders = Run({"--mailbox", mailbox, "folders", "--store", store});
    std::vector<std::string> expectedLines;
    std::map<std::string, std::size_t> expected;
    std::size_t total = 0;
    const std::vector<std::string> lines = Lines(r.out);
    for (const std::string& row : Lines(folders.out)) {
      const auto tab = row.find('\t');
      const std::string folder = row.substr(0, tab);
      const auto target = targets.find(row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1));
      if (target == targets.end()) {
        continue;
      }
      const std::size_t k = expectedLines.size();
      expectedLines.push_back(folder + " -> " + target->second + ": ");
      ASSERT_LT(k, lines.size()) << r.out;
      EXPECT_THAT(lines[k], StartsWith(expectedLines.back()));
      EXPECT_THAT(lines[k], testing::EndsWith(kDone));
      total += std::stoul(lines[k].substr(expectedLines.back().size()));
      const ProcessResult read =
          Run({"--mailbox", mailbox, "read", "--store", store, "--folder", folder});
      EXPECT_EQ(read.exitCode, 0) << read.err;
      if (const std::size_t sent = Sent(Lines(read.out))) {
        expected[target->second] += sent;
      }
    }
    // The reads leave their pictures for a look.
    for (const auto& entry : std::filesystem::directory_iterator(tmp_)) {
      std::filesystem::remove_all(entry.path());
    }
    EXPECT_EQ(lines.size(), expectedLines.size() + 1) << r.out;
    EXPECT_EQ(lines.back(), "Insgesamt: " + std::to_string(total) + kDone);
    EXPECT_EQ(arrived, expected);
  }
}
#endif

}  // namespace
}  // namespace ravlen::test
