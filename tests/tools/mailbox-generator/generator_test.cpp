// ravlen-mailbox-generator: its mailboxes must read through ravlen-cli without an item error,
// with the entries that their items call for, and a seed must give the same file again.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

namespace ravlen::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// The store name the read command is given to find the generated folders.
constexpr const char* kStore = "Generiertes Postfach";

class GeneratorTest : public CliTest {
 protected:
  // Runs the generator binary with the given arguments and returns its exit code and output.
  ProcessResult Generate(const std::vector<std::string>& args) {
    return RunProgram(RAVLEN_GENERATOR_PATH, args);
  }

  // Searches only the first store's folders and throws when none has the name, so a test never
  // goes on with a missing folder.
  const nlohmann::json& FolderOf(const nlohmann::json& mailbox, const std::string& name) {
    for (const auto& folder : mailbox["stores"][0]["folders"]) {
      if (folder["name"] == name) {
        return folder;
      }
    }
    throw std::runtime_error("no folder " + name);
  }
};

TEST_F(GeneratorTest, GeneratedMailboxReadsWithTheEntriesItsItemsCallFor) {
  const auto path = dir_ / "generated.json";
  // Seed 5 fixes the random choices, so the counts below come out the same on each run.
  const ProcessResult generated =
      Generate({"--contacts", "60", "--pictures", "0.5", "--appointments", "80", "--series", "0.6",
                "--tasks", "30", "--seed", "5", "--output", path.string()});
  ASSERT_EQ(generated.exitCode, 0) << generated.err;
  const nlohmann::json mailbox = nlohmann::json::parse(ReadFile(path));

  // Contacts: one record each, behind a picture entry where the contact has a picture.
  std::size_t pictures = 0;
  for (const auto& contact : FolderOf(mailbox, "Kontakte")["items"]) {
    pictures += contact["HasPicture"].get<bool>() ? 1 : 0;
  }
  // At a share of 0.5, about 30 of the 60 contacts have pictures; the bounds 10 and 50 only reject
  // a share that was ignored or misapplied.
  EXPECT_GT(pictures, 10u);
  EXPECT_LT(pictures, 50u);
  // Appointments: a record unless the user cancelled the meeting, and a line per changed
  // occurrence of a series (empty where that occurrence is itself cancelled).
  std::size_t calendarEntries = 0;
  std::size_t series = 0;
  for (const auto& item : FolderOf(mailbox, "Kalender")["items"]) {
    if (item["MeetingStatus"] == 5) {
      continue;
    }
    ++calendarEntries;
    if (item["IsRecurring"].get<bool>()) {
      ++series;
      for (const auto& exception : item["RecurrencePattern"]["Exceptions"]) {
        calendarEntries += exception["Deleted"].get<bool>() ? 0 : 1;
      }
    }
  }
  // 80 appointments at a series share of 0.6 give about 48 series; more than 20 shows the share
  // took effect.
  EXPECT_GT(series, 20u);

  const struct {
    std::string folder;
    std::size_t entries;
  } cases[] = {{"Kontakte", 60 + pictures}, {"Kalender", calendarEntries}, {"Aufgaben", 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const ProcessResult r =
        Run({"--mailbox", path.string(), "read", "--store", kStore, "--folder", c.folder});
    EXPECT_EQ(r.exitCode, 0);
    // Standard error must not contain the text "Zeile ", which this test takes as the mark of an
    // item error.
    EXPECT_THAT(r.err, Not(HasSubstr("Zeile ")));
    const auto lines = Lines(r.out);
    EXPECT_EQ(lines.size(), c.entries);
    // Empty lines and picture lines are skipped; every other line must parse as a record.
    for (const std::string& line : lines) {
      if (!line.empty() && !LabelOf(line).ends_with("(Bild)")) {
        ParseRecord(line);
      }
    }
  }
}

// Every item can be told apart by its EntryID, tasks too, so a test sees any item sent twice; the
// series are of every kind that Outlook makes. (That each is a series Outlook could hold, its
// start and its exceptions on occurrences of its pattern, the recurrence test checks.)
TEST_F(GeneratorTest, EveryItemHasAnEntryIdAndSeriesAreOfEveryKind) {
  const auto path = dir_ / "kinds.json";
  const ProcessResult generated =
      Generate({"--contacts", "20", "--appointments", "400", "--series", "0.8", "--tasks", "20",
                "--seed", "3", "--output", path.string()});
  ASSERT_EQ(generated.exitCode, 0) << generated.err;
  const nlohmann::json mailbox = nlohmann::json::parse(ReadFile(path));

  std::set<std::string> ids;
  std::size_t items = 0;
  for (const char* folder : {"Kontakte", "Kalender", "Aufgaben"}) {
    for (const auto& item : FolderOf(mailbox, folder)["items"]) {
      ++items;
      ASSERT_TRUE(item.contains("EntryID")) << folder << ": " << item.dump().substr(0, 80);
      EXPECT_FALSE(item["EntryID"].get<std::string>().empty()) << folder;
      ids.insert(item["EntryID"].get<std::string>());
    }
  }
  // The set drops repeats, so equal sizes mean no EntryID occurs twice anywhere in the three
  // folders.
  EXPECT_EQ(ids.size(), items) << "EntryIDs repeat";

  using Json = nlohmann::json;
  const auto type = [](const Json& p, int t) { return p["RecurrenceType"] == t; };
  const auto severalDays = [](const Json& p) {
    const int mask = p["DayOfWeekMask"].get<int>();
    // mask & (mask - 1) clears the lowest set bit, so it is nonzero only when two or more days are
    // set. For example, mask 6 gives 6 & 5 = 4 (several days) and mask 4 gives 4 & 3 = 0 (one
    // day).
    return mask != 0 && (mask & (mask - 1)) != 0;
  };
  // Each kind is a name and a test on a recurrence pattern. The kinds overlap, so one series can
  // count towards several of them. "Ending on a date" is told apart from "ending after n
  // occurrences" by Occurrences being 0.
  const struct {
    const char* kind;
    std::function<bool(const Json&)> is;
  } kinds[] = {
      {"daily every n days", [&](const Json& p) { return type(p, 0) && p["DayOfWeekMask"] == 0; }},
      {"daily every weekday",
       [&](const Json& p) { return type(p, 0) && p["DayOfWeekMask"] == 62; }},
      {"weekly on one day", [&](const Json& p) { return type(p, 1) && !severalDays(p); }},
      {"weekly every weekday",
       [&](const Json& p) { return type(p, 1) && p["DayOfWeekMask"] == 62; }},
      {"monthly on day 29 to 31",
       [&](const Json& p) { return type(p, 2) && p["DayOfMonth"].get<int>() >= 29; }},
      {"monthly on the n-th day", [&](const Json& p) { return type(p, 3) && !severalDays(p); }},
      {"monthly on the n-th of several days",
       [&](const Json& p) { return type(p, 3) && severalDays(p) && p["Instance"] < 5; }},
      {"monthly on the last of several days",
       [&](const Json& p) { return type(p, 3) && severalDays(p) && p["Instance"] == 5; }},
      {"yearly on 29 February",
       [&](const Json& p) { return type(p, 5) && p["MonthOfYear"] == 2 && p["DayOfMonth"] == 29; }},
      {"yearly on the n-th day", [&](const Json& p) { return type(p, 6); }},
      {"without end", [](const Json& p) { return p["NoEndDate"] == true; }},
      {"ending on a date",
       [](const Json& p) { return p["NoEndDate"] == false && p["Occurrences"] == 0; }},
      {"ending after n occurrences", [](const Json& p) { return p["Occurrences"] > 0; }},
      {"with a deleted occurrence",
       [](const Json& p) {
         // A series counts once any of its exceptions is a deleted occurrence.
         for (const auto& e : p["Exceptions"]) {
           if (e["Deleted"] == true)
             return true;
         }
         return false;
       }},
      {"with an occurrence moved to another day",
       [](const Json& p) {
         for (const auto& e : p["Exceptions"]) {
           // Only kept exceptions count. The first ten characters of the two $date texts are
           // compared, so a new time on the same day is not counted as a move.
           if (e["Deleted"] == false &&
               e["AppointmentItem"]["Start"]["$date"].get<std::string>().substr(0, 10) !=
                   e["OriginalDate"]["$date"].get<std::string>().substr(0, 10))
             return true;
         }
         return false;
       }},
  };
  // operator[] starts each kind at 0, so a kind no series matched still shows up as 0 in the check
  // below.
  std::map<std::string, int> found;
  for (const auto& item : FolderOf(mailbox, "Kalender")["items"]) {
    if (!item["IsRecurring"].get<bool>()) {
      continue;
    }
    const Json& pattern = item["RecurrencePattern"];
    // A yearly interval counts years.
    if (type(pattern, 5) || type(pattern, 6)) {
      EXPECT_LE(pattern["Interval"].get<int>(), 2) << item["Subject"];
    }
    for (const auto& k : kinds) {
      found[k.kind] += k.is(pattern) ? 1 : 0;
    }
  }
  for (const auto& k : kinds) {
    // Every kind must occur in at least two series.
    EXPECT_GE(found[k.kind], 2) << k.kind;
  }
}

TEST_F(GeneratorTest, SameSeedSameFileOtherSeedOtherFile) {
  const std::vector<std::string> options = {"--contacts", "20",      "--appointments",
                                            "20",         "--tasks", "20"};
  // The options are the same apart from the seed. Without --output, the file text comes back from
  // standard output.
  auto withSeed = [&](const std::string& seed) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--seed", seed});
    const ProcessResult r = Generate(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  };
  const std::string first = withSeed("7");
  EXPECT_FALSE(first.empty());
  // Seed 7 must give identical bytes both times, and seed 8 must give something different.
  EXPECT_EQ(withSeed("7"), first);
  EXPECT_NE(withSeed("8"), first);
}

TEST_F(GeneratorTest, BadOptionsExitWithTwo) {
  // Each case must exit with 2, print nothing on standard output and begin its error with the
  // program's name. Messages are matched as prefixes, so a case that lists only the start of a
  // longer text fixes just that start.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--contacts", "viele"}, "--contacts needs a whole number from 0 to 1000000, not 'viele'"},
      {{"--contacts", "-1"}, "--contacts needs a whole number"},
      {{"--tasks", "1000001"}, "--tasks needs a whole number"},
      {{"--pictures", "1.5"}, "--pictures needs a share from 0 to 1, not '1.5'"},
      {{"--series", "nan"}, "--series needs a share from 0 to 1"},
      {{"--seed"}, "--seed needs a value"},
      {{"--colour", "rot"}, "unknown option '--colour'"},
      {{"kontakte"}, "unknown argument 'kontakte'"},
      {{"--output", ""}, "--output needs a file name"},
  };
  for (const auto& c : cases) {
    // The arguments are printed with any failure, so the failing case can be told apart.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProcessResult r = Generate(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_THAT(r.err, StartsWith("ravlen-mailbox-generator: " + c.message));
  }
  // --help is the one case here that succeeds; its usage text goes to standard output.
  const ProcessResult help = Generate({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, StartsWith("Usage: ravlen-mailbox-generator [OPTIONS]"));
}

}  // namespace
}  // namespace ravlen::test
