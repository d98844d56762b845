// The import journal's file: its line format, what survives a crash or a damaged line, a file
// that is not the user's, and forgetting a target.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "base/errors.h"
#include "core/import_journal.h"
#include "tests/support/result_text.h"
#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace ravlen {
namespace {

using test::FailureKind;
using test::FailureText;
using test::Must;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

const JournalTarget kTarget{"https://zelmo.example/index.php", "7", "c1"};

OleDate At(int day, int hour) {
  DateTimeParts parts;
  parts.year = 2024;
  parts.month = 5;
  parts.day = day;
  parts.hour = hour;
  parts.minute = 4;
  parts.second = 5;
  return OleDate::FromParts(parts);
}

JournalItem Item(JournalKind kind, std::string entryId, std::string original = "") {
  return {kind, {"S1", std::move(entryId)}, std::move(original)};
}

TEST(ImportJournal, LinesHoldIdentitiesOnlyInTheDocumentedFormat) {
  TempFolder folder;
  const std::string path = folder / "state/ravlen/journal.jsonl";
  const ImportJournal journal(path, [] { return At(2, 14); });
  ASSERT_EQ(FailureText(journal.Append(kTarget, Item(JournalKind::Contact, "00AB"), "", "17")), "");
  ASSERT_EQ(FailureText(journal.Append(
                kTarget, Item(JournalKind::Occurrence, "E1", "2024-05-06 10:00:00"), "u\"9", "")),
            "");
  EXPECT_EQ(
      ReadFile(path),
      R"({"v":1,"time":"2024-05-02T14:04:05","server":"https://zelmo.example/index.php",)"
      R"("account":"7","container":"c1","kind":"contact","store":"S1","entry":"00AB","id":"17"})"
      "\n"
      R"({"v":1,"time":"2024-05-02T14:04:05","server":"https://zelmo.example/index.php",)"
      R"("account":"7","container":"c1","kind":"occurrence","store":"S1","series":"E1",)"
      R"("original":"2024-05-06 10:00:00","uid":"u\"9"})"
      "\n");
  const JournalContents contents = Must(journal.Read());
  EXPECT_TRUE(contents.notes.empty());
  ASSERT_EQ(contents.lines.size(), 2u);
  EXPECT_EQ(contents.lines[1].target, kTarget);
  EXPECT_EQ(contents.lines[1].source.item.entryId, "E1");
  EXPECT_EQ(contents.lines[1].source.originalDate, "2024-05-06 10:00:00");
  EXPECT_EQ(contents.lines[1].uid, "u\"9");
  EXPECT_EQ(contents.lines[0].id, "17");
#ifndef _WIN32
  // Readable by its owner only, and so are the folders made for it.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder / "state/ravlen").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
}

// The server's address names the target without a user name or password in it.
TEST(ImportJournal, TargetsNameTheServerWithoutCredentials) {
  const struct {
    const char* address;
    const char* server;
  } cases[] = {
      {"https://zelmo.example/index.php", "https://zelmo.example/index.php"},
      {"https://anna:geheim@zelmo.example:8443/index.php", "https://zelmo.example:8443/index.php"},
      {"http://anna@zelmo.example/x@y/index.php", "http://zelmo.example/x@y/index.php"},
      {"zelmo.example/index.php", "zelmo.example/index.php"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServerWithoutCredentials(c.address), c.server) << c.address;
  }
  EXPECT_EQ(TargetText(kTarget), "https://zelmo.example/index.php#7/c1");
}

// A crash may cut the last line: it is left out with a note, and the next line starts on a
// line of its own. Damaged lines elsewhere are left out with one note; the rest still counts.
TEST(ImportJournal, ATornOrDamagedLineIsIgnoredWithANoteNeverFatal) {
  TempFolder folder;
  const std::string path = folder / "journal.jsonl";
  const ImportJournal journal(path, [] { return At(3, 9); });
  ASSERT_EQ(FailureText(journal.Append(kTarget, Item(JournalKind::Task, "T1"), "", "t1")), "");
  const std::string good = ReadFile(path);
  WriteFile(path, good + R"({"v":1,"time":"2024-05-03T09:04:05","server":"https://zel)");

  JournalContents contents = Must(journal.Read());
  ASSERT_EQ(contents.lines.size(), 1u);
  ASSERT_EQ(contents.notes.size(), 1u);
  EXPECT_EQ(contents.notes[0], "Import journal \"" + path +
                                   "\": its last line (line 2) is incomplete, probably cut by a "
                                   "crash, and was ignored");

  ASSERT_EQ(FailureText(journal.Append(kTarget, Item(JournalKind::Task, "T2"), "", "t2")), "");
  WriteFile(path, ReadFile(path) + "not json\n{\"v\":2}\n\n");
  contents = Must(journal.Read());
  ASSERT_EQ(contents.lines.size(), 2u);
  EXPECT_EQ(contents.lines[1].source.item.entryId, "T2");
  EXPECT_EQ(contents.notes, std::vector<std::string>{"Import journal \"" + path +
                                                     "\": 3 lines cannot be read and were "
                                                     "ignored (the first is line 2)"});
}

// A journal that is not the user's own regular file is neither read nor written.
TEST(ImportJournal, AFileThatIsNotTheUsersOwnIsRefused) {
  TempFolder folder;
  const std::string path = folder / "journal.jsonl";
  const ImportJournal journal(path);
  ASSERT_EQ(FailureText(journal.Append(kTarget, Item(JournalKind::Task, "T1"), "", "")), "");
  const std::string before = ReadFile(path);
  if (!test::GiveToAnotherUser(path)) {
    GTEST_SKIP() << "only root can hand a file to another user";
  }
  const Result<JournalContents> read = journal.Read();
  EXPECT_EQ(FailureText(read), "Cannot read the file \"" + path + "\": it belongs to another user");
  EXPECT_EQ(FailureKind(read), ErrorKind::File);
  EXPECT_EQ(FailureText(journal.Append(kTarget, Item(JournalKind::Task, "T2"), "", "")),
            "it belongs to another user");
  EXPECT_EQ(ReadFile(path), before);

  const std::string linked = folder / "linked.jsonl";
  if (test::MakeSymlink(path, test::PathOf(linked))) {
    EXPECT_EQ(FailureKind(ImportJournal(linked).Read()), ErrorKind::File);
    EXPECT_EQ(
        FailureText(ImportJournal(linked).Append(kTarget, Item(JournalKind::Task, "T3"), "", "")),
        "it is a symbolic link");
  }
}

TEST(ImportJournal, ForgetDropsOneTargetsLinesAndKeepsTheRest) {
  TempFolder folder;
  const std::string path = folder / "journal.jsonl";
  int hour = 8;
  const ImportJournal journal(path, [&] { return At(4, hour++); });
  const JournalTarget other{kTarget.server, kTarget.account, "c2"};
  for (const auto& [target, entry, id] :
       {std::tuple(kTarget, "A", "1"), std::tuple(other, "A", "2"), std::tuple(kTarget, "B", "3"),
        // Sent again with --again: one entry, two lines.
        std::tuple(kTarget, "A", "4")}) {
    ASSERT_TRUE(journal.Append(target, Item(JournalKind::Contact, entry), "", id).ok());
  }

  const std::vector<JournalTargetSummary> before = SummarizeJournal(Must(journal.Read()));
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(TargetText(before[0].target), "https://zelmo.example/index.php#7/c1");
  EXPECT_EQ(before[0].entries, 2u);
  EXPECT_EQ(before[0].lines, 3u);
  EXPECT_EQ(before[0].first, "2024-05-04T08:04:05");
  EXPECT_EQ(before[0].last, "2024-05-04T11:04:05");
  EXPECT_EQ(JournalDateText(before[0].last), "04.05.2024");
  // The latest line of an item counts.
  EXPECT_EQ(JournalIndex(Must(journal.Read()), kTarget).Find(Item(JournalKind::Contact, "A"))->id,
            "4");

  EXPECT_EQ(Must(journal.Forget(kTarget)), 3u);
  const JournalContents after = Must(journal.Read());
  ASSERT_EQ(after.lines.size(), 1u);
  EXPECT_EQ(after.lines[0].target, other);
  EXPECT_EQ(Must(journal.Forget(kTarget)), 0u);
}

// A journal whose path is a folder cannot be used: each of the three operations says so as a
// file error, none throws, and the folder is left as it was.
TEST(ImportJournal, AFolderInPlaceOfTheFileFailsEveryOperationAsAFileError) {
  TempFolder folder;
  const std::string path = folder / "journal.jsonl";
  std::filesystem::create_directory(test::PathOf(path));
  const ImportJournal journal(path);
  const struct {
    const char* operation;
    Status status;
  } cases[] = {
      {"Read",
       [&]() -> Status {
         const Result<JournalContents> read = journal.Read();
         return read ? Ok() : Status(read.failure());
       }()},
      {"Append", journal.Append(kTarget, Item(JournalKind::Task, "T1"), "", "")},
      {"Forget",
       [&]() -> Status {
         const Result<std::size_t> forgotten = journal.Forget(kTarget);
         return forgotten ? Ok() : Status(forgotten.failure());
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureKind(c.status), ErrorKind::File) << c.operation;
    EXPECT_NE(FailureText(c.status), "") << c.operation;
  }
  EXPECT_TRUE(std::filesystem::is_directory(test::PathOf(path)));
  EXPECT_TRUE(std::filesystem::is_empty(test::PathOf(path)));
}

// Lines written under any spelling of the same server count for it: the index finds them,
// Forget drops them, the summary lists one target; another host, port, account or folder is
// another target.
TEST(ImportJournal, AServerWrittenAnotherWayIsTheSameTarget) {
  const struct {
    std::string server;
    bool same;
  } spellings[] = {
      {"HTTPS://ZELMO.Example/index.php", true},
      {"https://zelmo.example:443/index.php", true},
      {"http://zelmo.example/index.php", true},
      {"https://zelmo.example/./index.php", true},
      {"https://zelmo.example/index.php?", true},
      {"https://zelmo.example/index.php?password=x", true},
      {"https://demo:pw@zelmo.example/index.php", true},
      {"https://zelmo.example:8443/index.php", false},
      {"https://other.example/index.php", false},
      {"https://zelmo.example/other.php", false},
  };
  for (const auto& s : spellings) {
    SCOPED_TRACE(s.server);
    TempFolder folder;
    const ImportJournal journal(folder / "journal.jsonl", [] { return At(2, 14); });
    const JournalTarget written{s.server, kTarget.account, kTarget.container};
    ASSERT_TRUE(journal.Append(written, Item(JournalKind::Task, "T1"), "", "1"));
    ASSERT_TRUE(journal.Append({s.server, "8", "c1"}, Item(JournalKind::Task, "T2"), "", "2"));
    const JournalContents contents = Must(journal.Read());
    EXPECT_EQ(SameTarget(written, kTarget), s.same);
    EXPECT_EQ(JournalIndex(contents, kTarget).Find(Item(JournalKind::Task, "T1")) != nullptr,
              s.same);
    // Another account on the same server is still another target.
    EXPECT_EQ(JournalIndex(contents, kTarget).Find(Item(JournalKind::Task, "T2")), nullptr);

    ASSERT_TRUE(journal.Append(kTarget, Item(JournalKind::Task, "T3"), "", "3"));
    EXPECT_EQ(SummarizeJournal(Must(journal.Read())).size(), s.same ? 2u : 3u);
    EXPECT_EQ(Must(journal.Forget(kTarget)), s.same ? 2u : 1u);
    EXPECT_EQ(Must(journal.Read()).lines.size(), s.same ? 1u : 2u);
  }
}

}  // namespace
}  // namespace ravlen
