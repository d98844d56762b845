// The loader over real and damaged files: what it serves, and what it says when it cannot.
#include "sources/data_files/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "sources/data_files/data_file_objects.h"
#include "sources/data_files/item_objects.h"
#include "sources/data_files/outlook_property_map.h"
#include "tests/support/protected_data_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace ravlen::data_files {
namespace {

const std::string kSamples = RAVLEN_OUTLOOK_SAMPLES;

std::optional<std::string> NoPassword(const std::string&) {
  return std::nullopt;
}

// Visits every folder below a folder object, depth first.
void EachFolder(const AutomationObjectPtr& folder,
                const std::function<void(const AutomationObjectPtr&)>& visit) {
  visit(folder);
  const auto folders = folder->Invoke("Folders").ToObject();
  const std::int32_t n = folders->Invoke("Count").ToInt32();
  for (std::int32_t i = 1; i <= n; ++i) {
    EachFolder(folders->Invoke("Item", {Variant(i)}).ToObject(), visit);
  }
}

// Visits every recurring item in the folders below `root` whose default item type is one of
// `itemTypes` (1 appointments, 3 tasks).
void EachRecurringItem(const AutomationObjectPtr& root,
                       std::initializer_list<std::int32_t> itemTypes,
                       const std::function<void(const AutomationObjectPtr&)>& visit) {
  EachFolder(root, [&](const AutomationObjectPtr& folder) {
    const std::int32_t type = folder->Invoke("DefaultItemType").ToInt32();
    if (std::find(itemTypes.begin(), itemTypes.end(), type) == itemTypes.end()) {
      return;
    }
    const auto items = folder->Invoke("Items").ToObject();
    for (std::int32_t i = 1; i <= items->Invoke("Count").ToInt32(); ++i) {
      const auto item = items->Invoke("Item", {Variant(i)}).ToObject();
      if (item->Invoke("IsRecurring").ToBool()) {
        visit(item);
      }
    }
  });
}

AutomationObjectPtr RootOf(const AutomationObjectPtr& application) {
  const auto ns = application->Invoke("GetNamespace", {Variant("MAPI")}).ToObject();
  return ns->Invoke("Stores")
      .ToObject()
      ->Invoke("Item", {Variant(1)})
      .ToObject()
      ->Invoke("GetRootFolder")
      .ToObject();
}

// Reads every property the reader may ask for of every item; returns how many items failed.
int ReadEverything(const AutomationObjectPtr& application, std::string* firstError = nullptr) {
  int failed = 0;
  EachFolder(RootOf(application), [&](const AutomationObjectPtr& folder) {
    const auto items = folder->Invoke("Items").ToObject();
    const std::int32_t n = items->Invoke("Count").ToInt32();
    for (std::int32_t i = 1; i <= n; ++i) {
      try {
        const auto item = items->Invoke("Item", {Variant(i)}).ToObject();
        for (const char* name :
             {"Subject", "Body", "EntryID", "Start", "End", "LastName", "Birthday", "HasPicture",
              "DueDate", "ReminderTime", "PercentComplete"}) {
          if (const auto id = item->GetIdOfName(name)) {
            item->GetProperty(*id);
          }
        }
        if (item->GetIdOfName("IsRecurring") && item->Invoke("IsRecurring").ToBool()) {
          const auto pattern = item->Invoke("GetRecurrencePattern").ToObject();
          pattern->Invoke("PatternEndDate");
          const auto exceptions = pattern->Invoke("Exceptions").ToObject();
          for (std::int32_t e = 1; e <= exceptions->Invoke("Count").ToInt32(); ++e) {
            const auto exception = exceptions->Invoke("Item", {Variant(e)}).ToObject();
            if (!exception->Invoke("Deleted").ToBool()) {
              exception->Invoke("AppointmentItem").ToObject()->Invoke("Start");
            }
          }
        }
      } catch (const EOleException& error) {
        if (firstError != nullptr && firstError->empty()) {
          *firstError = error.what();
        }
        ++failed;
      }
    }
  });
  return failed;
}

// Every recurrence blob of the samples (the holidays of a subfolder among them) parses, and a
// few give the patterns checked by hand: subject, type, interval, day of month, month, no end.
TEST(DataFile, RealRecurrenceBlobsAllParse) {
  struct Case {
    const char* file;
    int recurring;
    std::vector<std::string> patterns;
  };
  const Case cases[] = {
      {"dist-list.pst", 1, {"Test appointment:1/1/0/0/1 mask 4, 3 exceptions"}},
      {"mtnman1965@outlook.com.ost",
       12,
       {"workout:0/1/0/0/0 mask 0, 0 exceptions", "Christmas Day:5/1/25/12/1 mask 0, 0 exceptions",
        "New Year's Day:5/1/1/1/1 mask 0, 0 exceptions",
        "fully loaded task:2/1/1/0/0 mask 0, 0 exceptions"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto app = OpenOutlookDataFile(kSamples + "/" + c.file, NoPassword);
    std::vector<std::string> patterns;
    EachRecurringItem(RootOf(app), {1, 3}, [&](const AutomationObjectPtr& item) {
      const auto p = item->Invoke("GetRecurrencePattern").ToObject();
      const auto number = [&](const char* name) {
        return std::to_string(p->Invoke(name).ToInt32());
      };
      patterns.push_back(
          item->Invoke("Subject").ToText() + ":" + number("RecurrenceType") + "/" +
          number("Interval") + "/" + number("DayOfMonth") + "/" + number("MonthOfYear") + "/" +
          (p->Invoke("NoEndDate").ToBool() ? "1" : "0") + " mask " + number("DayOfWeekMask") +
          ", " + std::to_string(p->Invoke("Exceptions").ToObject()->Invoke("Count").ToInt32()) +
          " exceptions");
    });
    EXPECT_EQ(patterns.size(), static_cast<std::size_t>(c.recurring));
    for (const std::string& expected : c.patterns) {
      EXPECT_NE(std::find(patterns.begin(), patterns.end(), expected), patterns.end())
          << expected << " among " << ::testing::PrintToString(patterns);
    }
  }
}

// An all-day holiday keeps its calendar date wherever the machine is: it is read in the zone
// stored with it, while a timed appointment follows the machine's zone.
TEST(DataFile, AllDayItemsKeepTheirDateInEveryZone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows does not take a zone from TZ set while the program runs";
#endif
  for (const char* zone : {"Asia/Tokyo", "America/Los_Angeles", "UTC"}) {
    SCOPED_TRACE(zone);
    const test::ScopedEnv tz("TZ", zone);
    tzset();
    const auto root =
        RootOf(OpenOutlookDataFile(kSamples + "/mtnman1965@outlook.com.ost", NoPassword));
    const auto calendar = root->Invoke("Folders", {Variant("Calendar")}).ToObject();
    const auto holidays = calendar->Invoke("Folders", {Variant("United States holidays")})
                              .ToObject()
                              ->Invoke("Items")
                              .ToObject();
    bool found = false;
    for (std::int32_t i = 1; i <= holidays->Invoke("Count").ToInt32(); ++i) {
      const auto item = holidays->Invoke("Item", {Variant(i)}).ToObject();
      if (item->Invoke("Subject").ToText() != "Christmas Day") {
        continue;
      }
      found = true;
      EXPECT_TRUE(item->Invoke("AllDayEvent").ToBool());
      const DateTimeParts start = item->Invoke("Start").ToDate().Parts();
      const DateTimeParts end = item->Invoke("End").ToDate().Parts();
      EXPECT_EQ(std::make_tuple(start.month, start.day, start.hour, start.minute),
                std::make_tuple(12, 25, 0, 0));
      EXPECT_EQ(std::make_tuple(end.month, end.day, end.hour), std::make_tuple(12, 26, 0));
      break;
    }
    EXPECT_TRUE(found);
    // The timed lunch of 2018-03-04 is at 19:00 UTC.
    const auto lunch = calendar->Invoke("Items", {Variant(1)}).ToObject();
    const int expectedHour = std::string(zone) == "Asia/Tokyo" ? 4
                             : std::string(zone) == "UTC"      ? 19
                                                               : 11;
    EXPECT_EQ(lunch->Invoke("Start").ToDate().Parts().hour, expectedHour);
  }
  tzset();
}

// Every date of a series in one zone: wherever the machine is, from UTC-12 to UTC+14, the start
// lies on a day of the pattern, and so does every deleted or changed occurrence's original date,
// within the pattern's first and last day.
TEST(DataFile, SeriesDatesAgreeWithTheirPatternInEveryZone) {
  const auto day = [](const OleDate& date) {
    const std::int64_t ms = date.Milliseconds();
    return ms / 86400000 - (ms % 86400000 < 0 ? 1 : 0);
  };
  // 1899-12-30 was a Saturday: the bit of a day in DayOfWeekMask.
  const auto weekdayBit = [&](const OleDate& date) {
    return 1 << static_cast<int>(((day(date) + 6) % 7 + 7) % 7);
  };
  const char* zones[] = {"Etc/GMT+12",          "Pacific/Pago_Pago", "Pacific/Honolulu",
                         "America/Los_Angeles", "America/New_York",  "UTC",
                         "Europe/Berlin",       "Asia/Kolkata",      "Asia/Tokyo",
                         "Australia/Sydney",    "Pacific/Auckland",  "Pacific/Tongatapu",
                         "Pacific/Kiritimati"};
  std::vector<std::string> firstZoneSeries;
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    const test::ScopedEnv tz("TZ", zone);
    tzset();
    std::vector<std::string> series;
    for (const char* file : {"dist-list.pst", "mtnman1965@outlook.com.ost"}) {
      const auto app = OpenOutlookDataFile(kSamples + "/" + file, NoPassword);
      EachRecurringItem(RootOf(app), {1}, [&](const AutomationObjectPtr& item) {
        const std::string subject = item->Invoke("Subject").ToText();
        SCOPED_TRACE(subject);
        const OleDate start = item->Invoke("Start").ToDate();
        const auto p = item->Invoke("GetRecurrencePattern").ToObject();
        const std::int32_t type = p->Invoke("RecurrenceType").ToInt32();
        const std::int32_t mask = p->Invoke("DayOfWeekMask").ToInt32();
        const std::int32_t interval = p->Invoke("Interval").ToInt32();
        const bool endless = p->Invoke("NoEndDate").ToBool();
        const std::int64_t last = day(p->Invoke("PatternEndDate").ToDate());
        EXPECT_EQ(day(p->Invoke("PatternStartDate").ToDate()), day(start));
        // Whether an occurrence may fall on this day, by the pattern.
        const auto onPattern = [&](const OleDate& date) {
          const DateTimeParts parts = date.Parts();
          const DateTimeParts first = start.Parts();
          switch (type) {
            case 0:
              return (day(date) - day(start)) % interval == 0;
            case 1:
              return (mask & weekdayBit(date)) != 0;
            case 2:
              return parts.day == first.day;
            case 5:
              return parts.day == first.day && parts.month == first.month;
            default:
              return (mask & weekdayBit(date)) != 0;
          }
        };
        EXPECT_TRUE(onPattern(start));
        if (type == 5) {
          EXPECT_EQ(start.Parts().month, p->Invoke("MonthOfYear").ToInt32());
        }
        const auto exceptions = p->Invoke("Exceptions").ToObject();
        const std::int32_t count = exceptions->Invoke("Count").ToInt32();
        std::string dates;
        for (std::int32_t e = 1; e <= count; ++e) {
          const OleDate original =
              exceptions->Invoke("Item", {Variant(e)}).ToObject()->Invoke("OriginalDate").ToDate();
          EXPECT_TRUE(onPattern(original)) << e;
          EXPECT_GE(day(original), day(start)) << e;
          EXPECT_TRUE(endless || day(original) <= last) << e;
          dates += " " + std::to_string(day(original) - day(start));
        }
        series.push_back(std::string(file) + ": " + subject + dates);
      });
    }
    // The same series with their occurrences at the same distances from the start everywhere.
    EXPECT_GE(series.size(), 12u);
    if (firstZoneSeries.empty()) {
      firstZoneSeries = series;
    }
    EXPECT_EQ(series, firstZoneSeries);
  }
  tzset();
}

// Bytes of little-endian numbers, as the file stores them.
std::string LittleEndian(std::uint64_t value, std::size_t width) {
  std::string bytes;
  for (std::size_t i = 0; i < width; ++i) {
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return bytes;
}

// A TZDEFINITION with one effective rule: biases, and the switch dates as month, weekday, week
// and hour (all zero for a zone without daylight saving time).
std::string ZoneDefinition(std::int32_t bias, std::int32_t daylightBias, int standardMonth,
                           int daylightMonth) {
  const auto systemTime = [](int month, int hour) {
    // Year, month, day of week (Sunday), week (the last), hour, minute, second, ms.
    return LittleEndian(0, 2) + LittleEndian(static_cast<std::uint64_t>(month), 2) +
           LittleEndian(0, 2) + LittleEndian(month == 0 ? 0 : 5, 2) +
           LittleEndian(static_cast<std::uint64_t>(hour), 2) + std::string(6, '\0');
  };
  const std::string key = std::string("Z\0o\0n\0e\0", 8);
  std::string blob = "\x02\x01" + LittleEndian(6 + key.size(), 2) + LittleEndian(2, 2) +
                     LittleEndian(key.size() / 2, 2) + key + LittleEndian(1, 2);
  blob += "\x02\x01" + LittleEndian(0x3E, 2) + LittleEndian(0x0002, 2) + LittleEndian(2013, 2) +
          std::string(14, '\0');
  blob += LittleEndian(static_cast<std::uint32_t>(bias), 4) + LittleEndian(0, 4) +
          LittleEndian(static_cast<std::uint32_t>(daylightBias), 4);
  blob += systemTime(standardMonth, 3) + systemTime(daylightMonth, 2);
  return blob;
}

// An all-day appointment read without the time-zone struct: the definitions Outlook stores
// say where its day begins, and where none of them does, it begins at the midnight nearest to
// the stored instant, never on the machine's evening before.
TEST(DataFile, AllDayItemsWithoutTheZoneStructKeepTheirDate) {
  const test::ScopedEnv tz("TZ", "America/Los_Angeles");
  tzset();
  // 2013-03-30 00:00 UTC as a FILETIME.
  const std::int64_t march30 = (std::int64_t{41363} + 109205) * 86400 * 10000000;
  const std::int64_t hour = std::int64_t{3600} * 10000000;
  struct Case {
    const char* what;
    std::int64_t start;
    std::uint32_t zoneProperty;  // 0: none
    std::string zone;
    const char* date;
  };
  const std::string berlin = ZoneDefinition(-60, -60, 10, 3);
  const std::string tokyo = ZoneDefinition(-540, 0, 0, 0);
  const std::string kiritimati = ZoneDefinition(-840, 0, 0, 0);
  const std::string pacificStruct = LittleEndian(480, 4) + LittleEndian(0, 4) +
                                    LittleEndian(static_cast<std::uint32_t>(-60), 4) +
                                    std::string(36, '\0');
  const Case cases[] = {
      {"a description only, at 00:00 UTC", march30, 0, "", "2013-03-30"},
      {"Berlin's start definition", march30 - hour, lid::kTimeZoneDefinitionStartDisplay, berlin,
       "2013-03-30"},
      {"Tokyo's series definition", march30 - 9 * hour, lid::kTimeZoneDefinitionRecur, tokyo,
       "2013-03-30"},
      {"Kiritimati's end definition, where the nearest midnight is Hawaii's", march30 - 14 * hour,
       lid::kTimeZoneDefinitionEndDisplay, kiritimati, "2013-03-30"},
      {"a struct that does not fit it", march30, lid::kTimeZoneStruct, pacificStruct, "2013-03-30"},
      {"no zone, New Zealand's summer", march30 - 11 * hour, 0, "", "2013-03-30"},
      {"no zone, Hawaii", march30 + 10 * hour, 0, "", "2013-03-30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto message = std::make_shared<Message>();
    message->messageClass = "IPM.Appointment";
    const auto add = [&](std::uint32_t number, std::uint32_t type, std::string bytes) {
      Property p;
      p.id = number;
      p.type = type;
      p.set = PSETID_Appointment;
      p.number = number;
      p.bytes = std::move(bytes);
      message->properties.Add(std::move(p));
    };
    add(lid::kSubType, kTypeBool, LittleEndian(1, 1));
    add(lid::kStartWhole, kTypeTime, LittleEndian(static_cast<std::uint64_t>(c.start), 8));
    add(lid::kEndWhole, kTypeTime,
        LittleEndian(static_cast<std::uint64_t>(c.start + 24 * hour), 8));
    add(0x8234, kTypeUnicode, "(UTC-08:00) Pacific Time (US & Canada)");
    if (c.zoneProperty != 0) {
      add(c.zoneProperty, kTypeBinary, c.zone);
    }
    ItemSource source;
    source.message = message;
    source.description = "item";
    const AutomationObjectPtr item = MakeItem(source);
    EXPECT_TRUE(item->Invoke("AllDayEvent").ToBool());
    const DateTimeParts start = item->Invoke("Start").ToDate().Parts();
    const DateTimeParts end = item->Invoke("End").ToDate().Parts();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", start.year, start.month, start.day,
                  start.hour, start.minute);
    EXPECT_EQ(std::string(text), std::string(c.date) + " 00:00");
    EXPECT_EQ(std::make_tuple(end.day, end.hour, end.minute), std::make_tuple(start.day + 1, 0, 0));
  }
  tzset();
}

TEST(DataFile, NotADataFileNamesTheFile) {
  const test::TempFolder folder;
  const std::filesystem::path& dir = folder.Path();
  const std::string text = (dir / "letter.pst").string();
  test::WriteFile(text, "Dear Sir,");
  struct Case {
    std::string path;
    DataFileError::Kind kind;
    const char* says;
  };
  for (const Case& c : {Case{text, DataFileError::Kind::NotDataFile, "is not an Outlook data file"},
                        Case{(dir / "missing.pst").string(), DataFileError::Kind::Unreadable,
                             "cannot be opened"}}) {
    try {
      DataFile::Open(c.path, NoPassword);
      ADD_FAILURE() << c.path;
    } catch (const DataFileError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_NE(std::string(e.what()).find("\"" + c.path + "\""), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// Cut and flipped copies of a real file: each either opens and reads with some items failing
// alone, or fails to open with a message naming the file; none crashes.
TEST(DataFile, DamagedFilesFailClearly) {
  const std::string original = test::ReadFile(kSamples + "/dist-list.pst");
  ASSERT_GT(original.size(), 200000u);
  const test::TempFolder folder;
  const std::filesystem::path& dir = folder.Path();
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (const std::size_t length :
       {std::size_t{4}, std::size_t{100}, std::size_t{600}, std::size_t{4096}, std::size_t{70000},
        original.size() / 2, original.size() - 512}) {
    cases.push_back({"cut", original.substr(0, length)});
  }
  for (const std::size_t at :
       {std::size_t{0x10}, std::size_t{0xB8}, std::size_t{0x1F0}, std::size_t{0x4400},
        std::size_t{0x10000}, original.size() / 3, original.size() - 600}) {
    std::string flipped = original;
    for (std::size_t i = at; i < at + 64 && i < flipped.size(); ++i) {
      flipped[i] = static_cast<char>(~flipped[i]);
    }
    cases.push_back({"flipped", flipped});
  }
  int opened = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string path = (dir / ("damaged-" + std::to_string(k) + ".pst")).string();
    test::WriteFile(path, cases[k].bytes);
    SCOPED_TRACE(std::string(cases[k].name) + " " + path);
    try {
      const auto app = OpenOutlookDataFile(path, NoPassword);
      ++opened;
      ReadEverything(app);
    } catch (const DataFileError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    } catch (const EOleException& e) {
      ADD_FAILURE() << "an error outside the loader's: " << e.what();
    }
  }
  EXPECT_GT(opened, 0);  // damage past the header leaves the rest readable
}

TEST(DataFile, EveryItemOfTheSamplesReads) {
  for (const char* file : {"dist-list.pst", "SampleContacts.pst", "mtnman1965@outlook.com.ost"}) {
    SCOPED_TRACE(file);
    std::string error;
    EXPECT_EQ(ReadEverything(OpenOutlookDataFile(kSamples + "/" + file, NoPassword), &error), 0)
        << error;
  }
}

TEST(DataFile, PasswordChecksumIsTheFileFormatsCrc) {
  // The file format's CRC-32 starts from 0 and ends without inversion; the expected values are
  // zlib's crc32 started from all ones and inverted, which is the same sum.
  EXPECT_EQ(PasswordChecksum(""), 0u);
  EXPECT_EQ(PasswordChecksum("123456789"), 0x2DFD2D88u);
  EXPECT_EQ(PasswordChecksum("secret"), 0xED604946u);
}

// A protected copy of a sample: refused without its password and with a wrong one (each saying
// which), opened with the right one.
TEST(DataFile, AProtectedFileOpensOnlyWithItsPassword) {
  const test::TempFolder folder;
  const std::string path = (folder.Path() / "protected.pst").string();
  test::WriteProtectedCopy(kSamples + "/dist-list.pst", path, "geheim");
  const struct {
    std::optional<std::string> given;
    const char* says;  // empty: opens
  } cases[] = {
      {std::nullopt, "is protected by a password"},
      {std::string("Geheim"), "is wrong"},
      {std::string(""), "is wrong"},
      {std::string("geheim"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.value_or("(none)"));
    int asked = 0;
    const PasswordSource password = [&](const std::string& asking) {
      ++asked;
      EXPECT_EQ(asking, path);
      return c.given;
    };
    try {
      const auto app = OpenOutlookDataFile(path, password);
      EXPECT_STREQ(c.says, "");
      EXPECT_EQ(ReadEverything(app), 0);
    } catch (const DataFileError& e) {
      EXPECT_EQ(e.kind(), DataFileError::Kind::WrongPassword);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(c.says), "");
    }
    EXPECT_EQ(asked, 1);
  }
}

}  // namespace
}  // namespace ravlen::data_files
