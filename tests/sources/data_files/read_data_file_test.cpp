// The reader over the real sample files, end to end: stores, folders and the item lists it
// reads from them, checked by hand for a few items.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/regional_settings.h"
#include "base/result.h"
#include "reader/outlook.h"
#include "tests/support/child_process.h"
#include "tests/support/item_text.h"
#include "tests/support/protected_data_file.h"
#include "tests/support/quiet_progress.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace ravlen {
namespace {

const std::string kSamples = RAVLEN_OUTLOOK_SAMPLES;
// The samples' reminders are judged as of this time.
const Clock kNow = [] { return OleDate::FromParts({2017, 1, 1, 0, 0, 0, 0}); };

class ReadDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tz_.emplace("TZ", "Europe/Berlin");
    tzset();
  }
  void TearDown() override {
    session_.reset();
    tz_.reset();
    tzset();
  }

  // Connects to the file and selects its one store; returns the store's name.
  std::string Open(const std::string& file) {
    session_.reset();
    session_.emplace(OutlookSource::ForFile(kSamples + "/" + file), kNow,
                     RegionalSettings{"dd.mm.yyyy", ":"});
    EXPECT_TRUE(OutlookConnect());
    const TStoreArray stores = GetStores();
    EXPECT_EQ(stores.size(), 1u);
    SelectStore(stores.at(0));
    return GetStoreName(stores.at(0));
  }

  TItemList ReadEntries(const std::string& folder) {
    TItemList list;
    session_->ReadFolder(folder, list, progress_);
    return list;
  }
  // The entries as `ravlen-cli read` prints them.
  std::vector<std::string> Read(const std::string& folder) {
    return test::LinesOf(ReadEntries(folder));
  }

  Status OutlookConnect() { return session_->OutlookConnect(); }
  void OutlookDisconnect() { session_->OutlookDisconnect(); }
  TStoreArray GetStores() { return session_->GetStores(); }
  std::string GetStoreName(const std::string& id) { return session_->GetStoreName(id); }
  void SelectStore(const std::string& id) { session_->SelectStore(id); }
  TFolderArray GetFolders() { return session_->GetFolders(); }
  std::int32_t GetItemCount(const std::string& name) { return session_->GetItemCount(name); }

  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  test::ItemErrorsProgress progress_;
  std::optional<test::ScopedEnv> tz_;
  std::optional<OutlookSession> session_;
};

std::string FolderList(const TFolderArray& folders) {
  std::string text;
  for (const TFolder& f : folders) {
    text += f.Name + ":" + std::to_string(f.Kind) + " ";
  }
  return text;
}

TEST_F(ReadDataFileTest, StoresAndFoldersAreThoseOutlookShows) {
  struct Case {
    const char* file;
    const char* store;
    const char* folders;  // name:kind of the folders with data
  };
  const Case cases[] = {
      {"dist-list.pst", "Personal Folders",
       "Deleted Items:-1 Inbox:-1 Outbox:-1 Sent Items:-1 Calendar:9 Contacts:10 Journal:-1 "
       "Notes:-1 Tasks:13 Drafts:-1 RSS Feeds:-1 Junk E-mail:-1 "},
      {"SampleContacts.pst", "Personal folders", "Deleted Items:-1 Contacts:10 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Open(c.file), c.store);
    EXPECT_EQ(FolderList(GetFolders()), c.folders);
    OutlookDisconnect();
  }
  // The OST: the folders below its IPM subtree, not its technical root.
  EXPECT_EQ(Open("mtnman1965@outlook.com.ost"), "mtnman1965@outlook.com");
  const std::string ost = FolderList(GetFolders());
  // Subfolders by their paths, each after its parent.
  for (const char* part : {"Inbox:-1 ", "Contacts:10 ", "Calendar:9 ", "Tasks:13 ",
                           "PersonMetadata:10 ", "Notes:-1 ", "Contacts/Recipient Cache:10 ",
                           "Calendar:9 Calendar/Birthdays:9 Calendar/United States holidays:9 ",
                           "Yammer Root:-1 Yammer Root/Feeds:-1 "}) {
    EXPECT_TRUE(Contains(ost, part)) << part << " in " << ost;
  }
  EXPECT_FALSE(Contains(ost, "Root - Mailbox")) << ost;
  EXPECT_EQ(GetItemCount("Calendar"), 2);
  EXPECT_EQ(GetItemCount("Tasks"), 2);
  EXPECT_EQ(GetItemCount("Calendar/United States holidays"), 168);
  EXPECT_EQ(ReadEntries("Calendar/United States holidays").size(), 168u);
  EXPECT_TRUE(progress_.errors.empty());
}

TEST_F(ReadDataFileTest, ContactsWithTheirPicture) {
  Open("mtnman1965@outlook.com.ost");
  TItemList entries = ReadEntries("Contacts");
  // The distribution list is left out with its note, not as a failure.
  EXPECT_TRUE(progress_.errors.empty()) << ::testing::PrintToString(progress_.errors);
  const auto left = std::find_if(entries.begin(), entries.end(), [](const ItemEntry& e) {
    return e.kind == ItemKind::NotImported;
  });
  ASSERT_NE(left, entries.end());
  EXPECT_EQ(left->note, kDistListNotImported);
  ASSERT_EQ(progress_.notes.size(), 1u);
  EXPECT_TRUE(progress_.notes[0].starts_with("Zeile ")) << progress_.notes[0];
  EXPECT_TRUE(progress_.notes[0].ends_with(": Verteilerliste, nicht importiert"))
      << progress_.notes[0];
  EXPECT_TRUE(left->record.Empty());
  entries.erase(left);
  const std::vector<std::string> list = test::LinesOf(entries);
  ASSERT_EQ(list.size(), 3u);  // the picture entry, two contacts
  EXPECT_EQ(list[0].rfind("Ed Pfromer (Bild)=", 0), 0u) << list[0];
  const std::string picture = list[0].substr(list[0].find('=') + 1);
  const std::string bytes = test::ReadFile(picture);
  std::filesystem::remove(picture);
  EXPECT_EQ(bytes.size(), 10404u);
  EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");  // a JPEG
  EXPECT_TRUE(Contains(list[1], "\"n_family\":\"Pfromer\",\"n_given\":\"Ed\"")) << list[1];
  EXPECT_TRUE(Contains(list[1], "\"adr_one_locality\":\"Superior\"")) << list[1];
  EXPECT_TRUE(Contains(list[1], "\"tel_work\":\"(720) 666-9776\"")) << list[1];
  EXPECT_TRUE(Contains(list[1], "\"email\":\"epfromer@gmail.com\"")) << list[1];
  EXPECT_TRUE(Contains(list[1], "%%ZELMO20_PID%%")) << list[1];
  EXPECT_TRUE(Contains(list[2], "\"n_given\":\"Kyle\"")) << list[2];
  EXPECT_FALSE(Contains(list[2], "jpegphoto")) << list[2];

  OutlookDisconnect();
  progress_.errors.clear();
  Open("SampleContacts.pst");
  const std::vector<std::string> six = Read("Contacts");
  ASSERT_EQ(six.size(), 6u);
  EXPECT_TRUE(progress_.errors.empty());
  EXPECT_EQ(
      six[3].rfind(
          "Margaret J. Tolle=\"n_family\":\"Tolle\",\"n_given\":\"Margaret\",\"n_middle\":\"J.\"",
          0),
      0u)
      << six[3];
}

TEST_F(ReadDataFileTest, SeriesWithDeletedAndChangedOccurrences) {
  Open("dist-list.pst");
  const std::vector<std::string> list = Read("Calendar");
  EXPECT_TRUE(progress_.errors.empty());
  ASSERT_EQ(list.size(), 3u);
  // 08:00 in Los Angeles is 17:00 in Berlin; three occurrences are gone, two of them moved.
  EXPECT_EQ(
      list[0],
      "Test appointment (02.08.2016)=\"summary\":\"Test appointment\",\"dtstart\":\"2016-08-02 "
      "17:00:00\",\"dtend\":\"2016-08-02 17:30:00\",\"is_all_day_event\":false,\"class\":"
      "\"PUBLIC\",\"transp\":\"OPAQUE\",\"location\":\"\",\"description\":\"This is a complete "
      "test\\n\",\"priority\":\"1\",\"status_id\":\"\",\"rrule\":{\"freq\":\"WEEKLY\","
      "\"interval\":\"1\",\"byday\":\"TU\"},\"exdate\":[\"2016-08-09 17:00:00\",\"2016-08-23 "
      "17:00:00\",\"2016-08-30 17:00:00\"],\"alarms\":[{\"minutes_before\":\"15\"}]");
  EXPECT_TRUE(
      Contains(list[1], "\"dtstart\":\"2016-08-23 18:00:00\",\"dtend\":\"2016-08-23 18:30:00\""))
      << list[1];
  EXPECT_TRUE(Contains(list[1], "\"description\":\"This is the appointment at 9\\n\"")) << list[1];
  EXPECT_TRUE(Contains(list[1], "\"recurid\":\"%%ZELMO20_UID%%-2016-08-23 18:00:00\"")) << list[1];
  EXPECT_TRUE(Contains(list[2], "\"dtstart\":\"2016-08-30 19:00:00\"")) << list[2];
}

// PR_LAST_MODIFICATION_TIME as another reader of the format shows it (UTC), here in Berlin's
// summer time; a series' changed occurrences carry the series' time.
TEST_F(ReadDataFileTest, EntriesCarryTheirItemsLastModificationTime) {
  Open("dist-list.pst");
  const struct {
    const char* folder;
    const char* name;
    const char* lastModified;
  } cases[] = {
      {"Contacts", "contact name 1", "2014-05-25 15:58:28"},
      {"Calendar", "Test appointment (02.08.2016)", "2016-08-02 04:50:58"},
      {"Calendar", "Test appointment (23.08.2016)", "2016-08-02 04:50:58"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TItemList list = ReadEntries(c.folder);
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [&](const ItemEntry& e) { return e.name == c.name; });
    ASSERT_NE(entry, list.end());
    EXPECT_EQ(entry->lastModified, c.lastModified);
  }
}

// The weekly Tuesday series at 08:00 in Los Angeles: east of UTC+9 its start falls on a
// Wednesday, and so must its rule, its deleted dates and the dates its changed occurrences left.
TEST_F(ReadDataFileTest, SeriesKeepsItsDaysTogetherInEveryZone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows does not take a zone from TZ set while the program runs";
#endif
  struct Case {
    const char* zone;
    const char* start;
    const char* days;
    const char* exdates;
  };
  const Case cases[] = {
      {"Etc/GMT+12", "2016-08-02 03:00:00", "TU",
       "\"2016-08-09 03:00:00\",\"2016-08-23 03:00:00\",\"2016-08-30 03:00:00\""},
      {"America/Los_Angeles", "2016-08-02 08:00:00", "TU",
       "\"2016-08-09 08:00:00\",\"2016-08-23 08:00:00\",\"2016-08-30 08:00:00\""},
      {"Asia/Tokyo", "2016-08-03 00:00:00", "WE",
       "\"2016-08-10 00:00:00\",\"2016-08-24 00:00:00\",\"2016-08-31 00:00:00\""},
      {"Pacific/Kiritimati", "2016-08-03 05:00:00", "WE",
       "\"2016-08-10 05:00:00\",\"2016-08-24 05:00:00\",\"2016-08-31 05:00:00\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    tz_.emplace("TZ", c.zone);
    tzset();
    Open("dist-list.pst");
    const TItemList list = ReadEntries("Calendar");
    ASSERT_EQ(list.size(), 3u);
    const std::string series = FormatEntry(list[0]);
    EXPECT_TRUE(Contains(series, "\"dtstart\":\"" + std::string(c.start) + "\"")) << series;
    EXPECT_TRUE(Contains(series, "\"byday\":\"" + std::string(c.days) + "\"}")) << series;
    EXPECT_TRUE(Contains(series, "\"exdate\":[" + std::string(c.exdates) + "]")) << series;
    for (std::size_t k = 1; k < list.size(); ++k) {
      EXPECT_EQ(list[k].kind, ItemKind::ChangedOccurrence);
      EXPECT_TRUE(Contains(c.exdates, "\"" + list[k].originalDate.substr(0, 10) + " "))
          << list[k].originalDate;
    }
  }
}

TEST_F(ReadDataFileTest, SeriesAndTasksOfTheOst) {
  Open("mtnman1965@outlook.com.ost");
  const std::vector<std::string> calendar = Read("Calendar");
  ASSERT_EQ(calendar.size(), 2u);
  EXPECT_EQ(
      calendar[0].rfind(
          "get lunch (04.03.2018)=\"summary\":\"get lunch\",\"dtstart\":\"2018-03-04 20:00:00\"",
          0),
      0u)
      << calendar[0];
  EXPECT_TRUE(Contains(
      calendar[1],
      "\"rrule\":{\"freq\":\"DAILY\",\"until\":\"2018-05-28 23:59:59\",\"interval\":\"1\"}"))
      << calendar[1];
  const std::vector<std::string> tasks = Read("Tasks");
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0],
            "basic task (06.03.2018)=\"summary\":\"basic task\",\"due\":\"2018-03-06 00:00:00\","
            "\"class\":\"PUBLIC\",\"description\":\"\",\"percent\":\"0\",\"priority\":\"1\","
            "\"status_id\":2");
  EXPECT_TRUE(Contains(tasks[1], "\"percent\":\"75\",\"priority\":\"2\"")) << tasks[1];
  EXPECT_TRUE(progress_.errors.empty());
}

// A folder whose items cannot be counted: the count says so with its old message and keeps the
// file and the reason, and `ravlen-cli folders` marks it with them and lists the others.
TEST(DamagedFolder, IsMarkedWithFileAndReasonAndTheOthersAreListed) {
  const test::TempFolder folder;
  const std::string path = (folder.Path() / "damaged.pst").string();
  // These 64 bytes lie in what the library reads to count the items of "Deleted Items", the
  // first of the two folders (found by trying offset after offset).
  std::string bytes = test::ReadFile(kSamples + "/SampleContacts.pst");
  ASSERT_EQ(bytes.size(), 271360u);
  for (std::size_t i = 19456; i < 19456 + 64; ++i) {
    bytes[i] = static_cast<char>(~bytes[i]);
  }
  test::WriteFile(path, bytes);

  OutlookSession session(OutlookSource::ForFile(path));
  ASSERT_TRUE(session.OutlookConnect());
  session.SelectStore(session.GetStores().at(0));
  try {
    session.GetItemCount("Deleted Items");
    ADD_FAILURE() << "counted";
  } catch (const EItemCount& e) {
    EXPECT_EQ(e.Message(), "Unknown number of items in folder \"Deleted Items\"!");
    EXPECT_TRUE(
        e.Reason().starts_with("Cannot count the items of \"Deleted Items\" in \"" + path + "\""))
        << e.Reason();
  }
  EXPECT_EQ(session.GetItemCount("Contacts"), 6);

#ifdef RAVLEN_CLI_PATH
  const test::ProcessResult r = test::RunProgram(
      RAVLEN_CLI_PATH, {"--mailbox", path, "folders", "--store", "Personal folders"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<std::string> lines = test::Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_TRUE(
      lines[0].starts_with("Deleted Items\tother\tdamaged: Cannot count the items of "
                           "\"Deleted Items\" in \"" +
                           path + "\" ("))
      << lines[0];
  EXPECT_EQ(lines[1], "Contacts\tcontacts\t6");
#endif
}

// Connecting to a file that cannot be opened says why, and whether it was for want of the right
// password: the front ends ask for it again only then.
TEST(ProtectedFile, ConnectingSaysWhetherThePasswordWasRefused) {
  const test::TempFolder folder;
  const std::string path = (folder.Path() / "protected.pst").string();
  test::WriteProtectedCopy(kSamples + "/dist-list.pst", path, "geheim");
  const struct {
    const char* name;
    std::string file;
    std::optional<std::string> given;
    std::optional<ErrorKind> fails;  // none: connects
    const char* says;
  } cases[] = {
      {"no password", path, std::nullopt, ErrorKind::Refused, "is protected by a password"},
      {"wrong password", path, "Geheim", ErrorKind::Refused, "is wrong"},
      {"right password", path, "geheim", std::nullopt, ""},
      {"no such file", (folder.Path() / "gone.pst").string(), "geheim", ErrorKind::Outlook,
       "gone.pst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutlookSession session(
        OutlookSource::ForFile(c.file, [&](const std::string&) { return c.given; }));
    const Status connected = session.OutlookConnect();
    EXPECT_EQ(connected.ok(), !c.fails.has_value());
    if (!connected && c.fails) {
      EXPECT_EQ(connected.kind(), *c.fails);
      EXPECT_NE(connected.text().find(c.says), std::string::npos) << connected.text();
    }
  }
}

}  // namespace
}  // namespace ravlen
