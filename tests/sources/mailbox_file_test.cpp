// Which mailbox file the stand-in serves, and what a file that cannot serve makes it say.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/result.h"
#include "sources/automation/automation.h"
#include "sources/data_files/data_file_application.h"
#include "sources/mailbox/mailbox_application.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace ravlen {
namespace {

using test::MakeFifo;
using test::Readable;
using test::ScopedEnv;
using test::TempFolder;
using test::WriteFile;

namespace fs = std::filesystem;

const char* const kMinimal = R"({"version": "16.0", "stores": []})";

// The text of the failure to serve the file, which must be of the kind given: a file that cannot
// be read fails as a file, one that is no mailbox as data.
std::string CreateMessage(const std::string& path, ErrorKind kind = ErrorKind::File) {
  const Result<AutomationObjectPtr> created = CreateMailboxApplication(path);
  if (created) {
    return "(created)";
  }
  EXPECT_EQ(created.kind(), kind) << created.text();
  return created.text();
}

struct BrokenCase {
  std::string name;
  std::string content;
  std::string message;  // after the file's name
};

// A mailbox whose only store holds folders nested levels deep, the last one without a valid
// name; and the pointer of that name.
std::pair<std::string, std::string> DeepFolders(int levels) {
  std::string text = R"({"version": "16", "stores": [{"folders": [)";
  std::string pointer = "/stores/0/folders/0";
  for (int level = 0; level < levels; ++level) {
    text += R"({"name": "F", "folders": [)";
    pointer += "/folders/0";
  }
  text += R"({"name": 1})";
  for (int level = 0; level < levels; ++level) {
    text += "]}";
  }
  return {text + "]}]}", pointer + "/name"};
}

TEST(MailboxFileTest, MalformedFilesNameFileAndProblem) {
  // Checked in time linear in the depth: the pointer is put together for the message only.
  const auto [deep, deepName] = DeepFolders(100000);
  const std::vector<BrokenCase> cases = {
      {"syntax", "{\n  \"version\": \"16.0\",\n  \"stores\": [}\n}",
       " is not valid JSON: line 3, column 14: syntax error while parsing value - unexpected '}'; "
       "expected '[', '{', or a literal"},
      {"empty", "", " is not valid JSON: line 1, column 1: "},
      {"truncated", "{\"version\": \"16", " is not valid JSON: line 1, column 16: "},
      {"bad-utf8", "{\"version\": \"16\xC3\x28\"}", " is not valid JSON: line 1, column 17: "},
      {"huge-number", "{\"version\": \"16\", \"n\": 1e999}",
       " is not valid JSON: a number no automation value can hold: 1e999"},
      {"top-level", "[]", " is not a valid mailbox: its top level must be an object"},
      {"no-version", "{\"stores\": []}",
       " is not a valid mailbox: its top level has no \"version\""},
      {"version-number", "{\"version\": 16}", " is not a valid mailbox: /version must be a text"},
      {"stores-object", "{\"version\": \"16\", \"stores\": {}}",
       " is not a valid mailbox: /stores must be an array"},
      {"store-id", "{\"version\": \"16\", \"stores\": [{\"storeId\": 7}]}",
       " is not a valid mailbox: /stores/0/storeId must be a text"},
      {"folder-name", "{\"version\": \"16\", \"stores\": [{\"folders\": [{\"items\": []}]}]}",
       " is not a valid mailbox: /stores/0/folders/0 has no \"name\""},
      {"item-type",
       "{\"version\": \"16\", \"stores\": [{\"folders\": [{\"name\": \"K\", \"items\": [{}, "
       "3]}]}]}",
       " is not a valid mailbox: /stores/0/folders/0/items/1 must be an object (an item)"},
      {"item-kind",
       "{\"version\": \"16\", \"stores\": [{\"folders\": [{\"name\": \"K\", \"defaultItemType\": "
       "\"2\"}]}]}",
       " is not a valid mailbox: /stores/0/folders/0/defaultItemType must be an integer"},
      {"nested",
       "{\"version\": \"16\", \"stores\": [{}, {\"folders\": [{\"name\": \"A\", \"folders\": "
       "[{\"name\": \"B\", \"folders\": [{\"name\": 1}]}]}]}]}",
       " is not a valid mailbox: /stores/1/folders/0/folders/0/folders/0/name must be a text"},
      {"deep-folders", deep, " is not a valid mailbox: " + deepName + " must be a text"},
      // The reader reaches a store by its ID only.
      {"same-store-id",
       R"({"version": "16", "stores": [{"storeId": "A"}, {"storeId": "B"}, {"storeId": "A"}]})",
       " is not a valid mailbox: /stores/2 has the same store ID \"A\" as /stores/0; every "
       "store needs an ID of its own"},
      {"same-default-store-id", R"({"version": "16", "stores": [{}, {"storeId": "store-1"}]})",
       " is not a valid mailbox: /stores/1 has the same store ID \"store-1\" as /stores/0; "
       "every store needs an ID of its own"},
  };
  TempFolder dir;
  for (const BrokenCase& c : cases) {
    const std::string path = dir / (c.name + ".json");
    WriteFile(path, c.content);
    const std::string expected = "The mailbox file \"" + path + "\"" + c.message;
    const std::string message = CreateMessage(path, ErrorKind::Data);
    EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
  }
}

TEST(MailboxFileTest, WhatIsNoReadableFileIsNamedWithItsReason) {
  TempFolder dir;
  fs::create_directory(dir / "folder.json");
  EXPECT_EQ(
      CreateMessage(dir / "missing.json"),
      "Cannot read the mailbox file \"" + (dir / "missing.json") + "\": No such file or directory");
  EXPECT_EQ(CreateMessage(dir / "folder.json"),
            "Cannot read the mailbox file \"" + (dir / "folder.json") + "\": it is a directory");
  WriteFile(dir / "plain.json", kMinimal);
  // A file used as a folder: POSIX tells it apart, Windows only finds nothing.
#ifdef _WIN32
  const std::string notAFolder = "No such file or directory";
#else
  const std::string notAFolder = "Not a directory";
#endif
  EXPECT_EQ(
      CreateMessage(dir / "plain.json/mailbox.json"),
      "Cannot read the mailbox file \"" + (dir / "plain.json/mailbox.json") + "\": " + notAFolder);
  if (MakeFifo(dir / "fifo.json")) {  // Windows has no FIFOs
    EXPECT_EQ(
        CreateMessage(dir / "fifo.json"),
        "Cannot read the mailbox file \"" + (dir / "fifo.json") + "\": it is not a regular file");
  }
}

TEST(MailboxFileTest, UnreadableFileNamesFileAndReason) {
  TempFolder dir;
  const std::string locked = dir / "locked.json";
  WriteFile(locked, kMinimal);
  fs::permissions(locked, fs::perms::none);
  if (Readable(locked)) {
    GTEST_SKIP() << "permissions do not stop this user from reading";
  }
  EXPECT_EQ(CreateMessage(locked),
            "Cannot read the mailbox file \"" + locked + "\": Permission denied");
}

TEST(MailboxFileTest, TheFileIsReadOncePerApplicationObject) {
  TempFolder dir;
  const std::string path = dir / "mailbox.json";
  WriteFile(path, R"({"version": "11.0"})");
  const AutomationObjectPtr first = CreateMailboxApplication(path).value();
  WriteFile(path, R"({"version": "16.0"})");
  const AutomationObjectPtr second = CreateMailboxApplication(path).value();
  EXPECT_EQ(first->Invoke("Version").ToText(), "11.0");
  EXPECT_EQ(second->Invoke("Version").ToText(), "16.0");
}

// Editors on Windows like to start UTF-8 files with a byte order mark.
TEST(MailboxFileTest, AByteOrderMarkIsSkipped) {
  TempFolder dir;
  const std::string path = dir / "bom.json";
  WriteFile(path, "\xEF\xBB\xBF{\"version\": \"15.0\"}");
  EXPECT_EQ(CreateMailboxApplication(path).value()->Invoke("Version").ToText(), "15.0");
}

// A file is told by its signature: only a PST or OST signature makes it a data file.
TEST(MailboxChoiceTest, OnlyTheSignatureMakesADataFile) {
  TempFolder dir;
  const std::string json = dir / "mailbox.pst";
  WriteFile(json, kMinimal);
  EXPECT_FALSE(IsOutlookDataFile(json));
  EXPECT_FALSE(IsOutlookDataFile(dir / "missing.pst"));
  EXPECT_EQ(CreateMailboxApplication(json).value()->Invoke("Version").ToText(), "16.0");
}

// An installed program finds its demo mailbox in ../share/ravlen/demo beside its folder, one
// unpacked from the Windows zip in demo/ inside its own; a program in a build tree, the one in
// the source tree.
TEST(MailboxChoiceTest, InstalledDemoMailboxComesFirst) {
  TempFolder prefix;
  fs::create_directory(prefix.Path() / "bin");
  const std::string sourceTree = DemoMailboxPath(prefix / "bin");
  EXPECT_TRUE(fs::path(sourceTree)
                  .make_preferred()
                  .string()
                  .ends_with(fs::path("/demo/mailbox.json").make_preferred().string()))
      << sourceTree;
  EXPECT_EQ(DemoMailboxPath(""), sourceTree);

  const std::string installed = prefix / "share/ravlen/demo/mailbox.json";
  WriteFile(installed, kMinimal);
  EXPECT_EQ(DemoMailboxPath(prefix / "bin"), installed);
  EXPECT_EQ(DemoMailboxPath(prefix / "bin/"), installed);
  EXPECT_EQ(DemoMailboxPath(prefix / "bin/tools"), sourceTree);  // one level too deep

  // Beside the program, as the Windows zip has it: found, but after the installed one.
  const std::string beside = prefix / "bin/demo/mailbox.json";
  WriteFile(beside, kMinimal);
  EXPECT_EQ(DemoMailboxPath(prefix / "bin"), installed);
  TempFolder unpacked;
  const std::string zipped = unpacked / "demo/mailbox.json";
  WriteFile(zipped, kMinimal);
  EXPECT_EQ(DemoMailboxPath(unpacked.Path().string()), zipped);
  EXPECT_EQ(DemoMailboxPath(unpacked / "demo"), sourceTree);  // not the demo folder's own
}

}  // namespace
}  // namespace ravlen
