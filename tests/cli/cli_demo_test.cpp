// The demo mailbox that ships with the program, read whole through the real ravlen-cli.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace ravlen::test {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// One row of the `folders` listing: the listed name, the kind word (such as "contacts" or "other")
// and the item count.
struct FolderLine {
  std::string name;
  std::string kind;
  int count = 0;
};

// Splits each tab-separated row into a FolderLine, e.g. "Kontakte\tcontacts\t12" gives
// {"Kontakte", "contacts", 12}; a row with fewer than two tabs fails the test and is skipped, and
// a non-numeric count makes std::stoi throw.
std::vector<FolderLine> ParseFolders(const std::string& out) {
  std::vector<FolderLine> folders;
  for (const std::string& line : Lines(out)) {
    const auto tab1 = line.find('\t');
    // If the row has no tab, tab1 is npos and npos + 1 wraps to 0, so this search also finds
    // nothing and the row is caught just below.
    const auto tab2 = line.find('\t', tab1 + 1);
    EXPECT_NE(tab2, std::string::npos) << line;
    if (tab2 == std::string::npos) {
      continue;
    }
    folders.push_back({line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1),
                       std::stoi(line.substr(tab2 + 1))});
  }
  return folders;
}

// Pictures are printed as their own entries, labelled after their contact with " (Bild)" appended,
// and their value is a file path rather than a record.
bool IsPictureEntry(const std::string& entry) {
  return LabelOf(entry).ends_with("(Bild)");
}

class DemoTest : public CliTest {
 protected:
  ProcessResult ReadDemo(const std::string& store, const std::string& folder) {
    return Run({"--demo", "read", "--store", store, "--folder", folder});
  }
};

// Walks every store and every listed folder of the demo mailbox and reads each one, so one broken
// item anywhere fails here.
TEST_F(DemoTest, EveryFolderOfEveryStoreReadsWithoutErrors) {
  const ProcessResult stores = Run({"--demo", "stores"});
  ASSERT_EQ(stores.exitCode, 0) << stores.err;
  const auto storeNames = Lines(stores.out);
  ASSERT_GE(storeNames.size(), 2u);

  // Counts folders per kind, so the checks at the end prove the demo covers all four kinds.
  std::map<std::string, int> kinds;
  for (const std::string& store : storeNames) {
    const ProcessResult folders = Run({"--demo", "folders", "--store", store});
    ASSERT_EQ(folders.exitCode, 0) << folders.err;
    for (const FolderLine& folder : ParseFolders(folders.out)) {
      SCOPED_TRACE(store + " / " + folder.name);
      ++kinds[folder.kind];
      const ProcessResult r = ReadDemo(store, folder.name);
      EXPECT_EQ(r.exitCode, 0);
      // Errors about a line of input mention "Zeile "; none may appear, and the read must end with
      // the success message.
      EXPECT_THAT(r.err, Not(HasSubstr("Zeile ")));
      EXPECT_THAT(r.err, testing::EndsWith("Daten aus Outlook erfolgreich gelesen...\n"));

      std::size_t records = 0;
      for (const std::string& entry : Lines(r.out)) {
        if (entry.empty()) {
          continue;  // left by a cancelled changed occurrence
        }
        if (IsPictureEntry(entry)) {
          EXPECT_TRUE(std::filesystem::is_regular_file(ValueOf(entry))) << entry;
          continue;
        }
        ++records;
        EXPECT_TRUE(ParseRecord(entry).is_object());
      }
      // Folders of kind "other" must print nothing. Otherwise integer math sets the bar: a count
      // of 20 gives 20 * 9 / 10 = 18, so at least 17 records must appear.
      if (folder.kind == "other") {
        EXPECT_THAT(r.out, IsEmpty());
      } else {
        // A series may add its changed occurrences, a cancelled meeting nothing.
        EXPECT_GE(records + 1, static_cast<std::size_t>(folder.count) * 9 / 10);
      }
    }
  }
  EXPECT_GE(kinds["contacts"], 1);
  EXPECT_GE(kinds["calendar"], 1);
  EXPECT_GE(kinds["tasks"], 1);
  EXPECT_GE(kinds["other"], 1);
}

// Checks that the personal contacts cover the odd cases that the output must handle: pictures,
// records without any name, companies without a last name, notes spanning lines and text that
// needs escaping.
TEST_F(DemoTest, ContactsShowPicturesMissingNamesAndEscapedNotes) {
  const ProcessResult r = ReadDemo("Persönliche Ordner", "Kontakte");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);

  int contacts = 0;
  int pictures = 0;
  std::size_t largestPicture = 0;
  bool noName = false;
  bool companyWithoutLastName = false;
  bool multiLineNote = false;
  bool quoteOrBackslash = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsPictureEntry(lines[i])) {
      ++pictures;
      // A picture entry must be followed by its contact's record, and the labels must match.
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(LabelOf(lines[i]), LabelOf(lines[i + 1]) + " (Bild)");
      const std::string jpeg = ReadFile(ValueOf(lines[i]));
      EXPECT_THAT(jpeg, StartsWith("\xFF\xD8\xFF"));
      // Real contact photos run from a few KB to about 100 KB.
      EXPECT_LE(jpeg.size(), 100u * 1024);
      largestPicture = std::max(largestPicture, jpeg.size());
      EXPECT_THAT(lines[i + 1], HasSubstr("\"jpegphoto\":"));
      continue;
    }
    ++contacts;
    const auto body = ParseRecord(lines[i]);
    // A missing family name only counts as a company entry when org_name is not the no-name
    // marker.
    noName |= body["org_name"] == "[ImportNoName]";
    companyWithoutLastName |= body["n_family"] == "" && body["org_name"] != "[ImportNoName]";
    const std::string note = body["note"];
    // True only for a newline before the last character: "a\nb" gives 1 < 2, while "ab\n" gives 2
    // < 2, which is false; npos is never smaller.
    multiLineNote |= note.find('\n') < note.size() - 1;
    quoteOrBackslash |=
        lines[i].find("\\\"") != std::string::npos || lines[i].find("\\\\") != std::string::npos;
  }
  EXPECT_GE(contacts, 25);
  EXPECT_GE(pictures, 3);
  // At least one picture must be larger than 64 KB.
  EXPECT_GT(largestPicture, 64u * 1024);
  EXPECT_TRUE(noName);
  EXPECT_TRUE(companyWithoutLastName);
  EXPECT_TRUE(multiLineNote);
  EXPECT_TRUE(quoteOrBackslash);
}

// Tallies the recurrence frequencies and the record members over the whole calendar, so that every
// recurrence kind and field variant is shown to occur at least once.
TEST_F(DemoTest, CalendarShowsSeriesOfEveryKindWithTheirOccurrences) {
  const ProcessResult r = ReadDemo("Persönliche Ordner", "Kalender");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);

  std::map<std::string, int> frequencies;
  std::map<std::string, int> members;
  bool nthDay = false;
  bool seriesWithExdate = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) {
      continue;
    }
    const auto body = ParseRecord(lines[i]);
    for (const auto& [key, value] : body.items()) {
      ++members[key];
    }
    if (body.contains("uid")) {
      // A changed occurrence stands behind its series or behind another occurrence of it.
      ASSERT_GT(i, 0u);
      std::size_t j = i - 1;
      while (j > 0 && (lines[j].empty() || ParseRecord(lines[j]).contains("uid"))) {
        --j;
      }
      const auto series = ParseRecord(lines[j]);
      EXPECT_TRUE(series["rrule"].is_object()) << lines[j];
      EXPECT_TRUE(series["exdate"].is_array()) << lines[j];
      continue;
    }
    if (body["rrule"].is_object()) {
      const auto& rule = body["rrule"];
      if (rule.contains("freq")) {
        const std::string freq = rule["freq"];
        // Keys a rule by its frequency, with "-nth" added when byday is used outside WEEKLY, e.g.
        // MONTHLY with byday becomes "MONTHLY-nth", while WEEKLY with byday stays "WEEKLY".
        ++frequencies[freq + (rule.contains("byday") && freq != "WEEKLY" ? "-nth" : "")];
        nthDay |= rule.contains("byday") && freq != "WEEKLY";
      }
      seriesWithExdate |= body.contains("exdate");
    }
  }
  for (const std::string freq :
       {"DAILY", "WEEKLY", "MONTHLY", "MONTHLY-nth", "YEARLY", "YEARLY-nth"}) {
    EXPECT_GE(frequencies[freq], 1) << freq;
  }
  EXPECT_TRUE(nthDay);
  EXPECT_TRUE(seriesWithExdate);
  EXPECT_GE(members["uid"], 2) << "changed occurrences";
  EXPECT_GE(members["alarms"], 2) << "reminders";
  EXPECT_THAT(lines, Contains(HasSubstr("\"is_all_day_event\":true")));
  EXPECT_THAT(lines, Contains(HasSubstr("\"class\":\"PRIVATE\"")));
  // The status must appear as 1, as 2 and as an empty string.
  for (const std::string status : {"\"status_id\":1", "\"status_id\":2", "\"status_id\":\"\""}) {
    EXPECT_THAT(lines, Contains(HasSubstr(status))) << status;
  }
}

TEST_F(DemoTest, TasksShowEveryStatus) {
  const ProcessResult r = ReadDemo("Persönliche Ordner", "Aufgaben");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<int, int> statuses;
  bool noDue = false;
  bool due = false;
  bool reminder = false;
  for (const std::string& line : Lines(r.out)) {
    const auto body = ParseRecord(line);
    if (body.contains("status_id")) {
      // get<int>() throws if a status_id is not a number, which fails the test.
      ++statuses[body["status_id"].get<int>()];
    }
    noDue |= body["due"].is_null();
    due |= body["due"].is_string();
    reminder |= body.contains("alarms");
  }
  // Each of these four status values must occur at least once.
  for (const int status : {2, 4, 6, 8}) {
    EXPECT_GE(statuses[status], 1) << status;
  }
  EXPECT_TRUE(noDue);
  EXPECT_TRUE(due);
  EXPECT_TRUE(reminder);
}

}  // namespace
}  // namespace ravlen::test
