#include "base/clock.h"
#include "base/environment.h"
#include "base/own_files.h"
#include "base/regional_settings.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "sources/automation/variant.h"
#include "tests/support/result_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

// glibc's newlocale keeps the search path it built from LOCPATH and never frees it; the test
// below sets LOCPATH when it has to compile its own locale.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:argz_add_sep\n";
}

namespace ravlen {
namespace {

using test::FailureKind;
using test::FailureText;
using test::GiveToAnotherUser;
using test::kSeparator;
using test::kTempFolderVariable;
using test::MakeFifo;
using test::MakeSymlink;
using test::ReadFile;
using test::ScopedEnv;
using test::TempFolder;
using test::WriteFile;

namespace fs = std::filesystem;

struct FormatCase {
  std::string given;
  std::optional<std::string> expected;
};

TEST(RegionalSettingsTest, PosixDateFormats) {
  const std::vector<FormatCase> cases = {
      {"%d.%m.%Y", "dd.mm.yyyy"},    // de_DE
      {"%m/%d/%Y", "mm/dd/yyyy"},    // en_US
      {"%m/%d/%y", "mm/dd/yy"},      // C
      {"%d/%m/%y", "dd/mm/yy"},      // en_GB
      {"%Y-%m-%d", "yyyy-mm-dd"},    // sv_SE
      {"%e.%m.%Y", "d.mm.yyyy"},     // space-padded day
      {"%-d.%-m.%Y", "d.m.yyyy"},    // glibc's unpadded fields
      {"%Od.%Om.%Y", "dd.mm.yyyy"},  // alternative digits
      {"%D", "mm/dd/yy"},
      {"%F", "yyyy-mm-dd"},
      {"%Y. %m. %d.", "yyyy. mm. dd."},    // hu_HU
      {"%Y年%m月%d日", "yyyy年mm月dd日"},  // ja_JP
      {"%d%%%m", "dd%mm"},
      {"%a %d.%m.%Y", std::nullopt},  // weekday names have no code
      {"%d. %B %Y", std::nullopt},
      {"day %d", std::nullopt},  // a literal "d" would read as a code
      {"%Ey", std::nullopt},
      {"%", std::nullopt},
      {"", std::nullopt},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(ShortDateFormatFromPosix(c.given), c.expected) << c.given;
  }
}

TEST(RegionalSettingsTest, WindowsShortDatePatterns) {
  const std::vector<FormatCase> cases = {
      {"dd.MM.yyyy", "dd.mm.yyyy"},
      {"M/d/yyyy", "m/d/yyyy"},
      {"yyyy-MM-dd", "yyyy-mm-dd"},
      {"d.M.yy", "d.m.yy"},
      {"d/M/y", "d/m/yy"},
      {"dd'.'MM'.'yyyy", "dd.mm.yyyy"},
      {"yyyy''''MM", "yyyy'mm"},  // a quote inside quotes is doubled
      {"dddd, d. MMMM yyyy", std::nullopt},
      {"dd-MMM-yy", std::nullopt},
      {"gg y/M/d", std::nullopt},
      {"dd 'day' MM", std::nullopt},
      {"dd'.MM", std::nullopt},  // an unclosed quote
      {"", std::nullopt},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(ShortDateFormatFromWindows(c.given), c.expected) << c.given;
  }
}

struct ShortDateCase {
  DateTimeParts date;
  std::string format;
  std::string expected;
};

TEST(RegionalSettingsTest, FormatShortDate) {
  const std::vector<ShortDateCase> cases = {
      {{2013, 4, 1}, "dd.mm.yyyy", "01.04.2013"},
      {{2013, 4, 1, 23, 59, 59}, "dd.mm.yyyy", "01.04.2013"},
      {{1970, 12, 24}, "d.m.yy", "24.12.70"},
      {{2005, 1, 9}, "d.m.yy", "9.1.05"},
      {{2005, 1, 9}, "mm/dd/yyyy", "01/09/2005"},
      {{2005, 1, 9}, "yyyy-mm-dd", "2005-01-09"},
      {{4501, 1, 1}, "dd.mm.yyyy", "01.01.4501"},
      {{150, 3, 5}, "dd.mm.yyyy", "05.03.0150"},
      {{2013, 4, 1}, "yyyy年mm月dd日", "2013年04月01日"},
      {{2013, 4, 1}, "ddd", "011"},  // the longest code first: "dd", then "d"
      {{2013, 4, 1}, "y/yyy", "y/13y"},
  };
  for (const ShortDateCase& c : cases) {
    EXPECT_EQ(FormatShortDate(OleDate::FromParts(c.date), {c.format, ":"}), c.expected) << c.format;
  }
}

#ifndef _WIN32
bool LocaleInstalled(const char* name) {
  locale_t locale = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    return false;
  }
  freelocale(locale);
  return true;
}

// The system's format comes from the LC_TIME locale of the environment.
TEST(RegionalSettingsTest, SystemFormatFollowsTheEnvironment) {
  {
    ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(LoadSystemRegionalSettings().shortDateFormat, "mm/dd/yy");
    EXPECT_EQ(LoadSystemRegionalSettings().timeSeparator, ":");
  }
  // Without an installed German locale, one is compiled into a private folder (LOCPATH).
  TempFolder locales;
  std::optional<ScopedEnv> locpath;
  if (!LocaleInstalled("de_DE.UTF-8")) {
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8") + "' >/dev/null 2>&1";
    locpath.emplace("LOCPATH", locales.Path().string());
    if (std::system(command.c_str()) != 0 || !LocaleInstalled("de_DE.UTF-8")) {
      GTEST_SKIP() << "no de_DE.UTF-8 locale; the format table above covers it";
    }
  }
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv time("LC_TIME", "de_DE.UTF-8");
  EXPECT_EQ(LoadSystemRegionalSettings().shortDateFormat, "dd.mm.yyyy");
}
#endif  // Windows takes the format from the user's locale, not from the environment.

// A date is written in the settings given; without any, in the fixed ones of names and ids.
TEST(RegionalSettingsTest, ADateIsWrittenInTheSettingsGiven) {
  const Variant date(OleDate::FromParts({2013, 4, 1, 9, 30}));
  EXPECT_EQ(date.ToText(RegionalSettings{"yyyy/mm/dd", "."}), "2013/04/01 09.30.00");
  EXPECT_EQ(date.ToText(), "01.04.2013 09:30:00");
}

// The system's clock is local wall-clock time: within a day of UTC's, whatever the time zone.
TEST(SystemNowTest, IsTheSystemsLocalTime) {
  const double utcDays =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() /
      86400.0;
  const double days1970 = OleDate::FromParts({1970, 1, 1}).ToOleDouble();
  EXPECT_NEAR(SystemNow().ToOleDouble(), days1970 + utcDays, 1.0);
}

// The front ends read RAVLEN_MAILBOX and RAVLEN_PST_PASSWORD with this: a path that is not
// ASCII must come through whole (Windows' narrow environment cannot hold it), an empty value is
// there and empty, an unset one is not there.
TEST(EnvironmentTextTest, UnicodeEmptyAndUnset) {
  const std::string value =
      "Postf\xC3\xA4"
      "cher/env-\xC3\xB6.json";
  {
    ScopedEnv variable("RAVLEN_TEST_VARIABLE", value);
    EXPECT_EQ(EnvironmentText("RAVLEN_TEST_VARIABLE"), value);
  }
#ifndef _WIN32
  {
    // Windows has no empty variables: setting one removes it.
    ScopedEnv variable("RAVLEN_TEST_VARIABLE", "");
    EXPECT_EQ(EnvironmentText("RAVLEN_TEST_VARIABLE"), std::string());
  }
#endif
  ScopedEnv variable("RAVLEN_TEST_VARIABLE", std::nullopt);
  EXPECT_EQ(EnvironmentText("RAVLEN_TEST_VARIABLE"), std::nullopt);
  EXPECT_FALSE(ProgramDirectory().empty());
}

TEST(TempFolderTest, FollowsTheEnvironmentAndEndsWithASeparator) {
  TempFolder dir;
  const std::string folder = dir.Path().string();
  {
    ScopedEnv tmpdir(kTempFolderVariable, folder);
    EXPECT_EQ(TempFolderPath(), folder + kSeparator);
  }
  {
    ScopedEnv tmpdir(kTempFolderVariable, folder + kSeparator);
    EXPECT_EQ(TempFolderPath(), folder + kSeparator);
  }
  {
    ScopedEnv tmpdir(kTempFolderVariable, (dir / "missing"));
    const std::string path = TempFolderPath();
    EXPECT_FALSE(path.empty());
    EXPECT_EQ(path.back(), kSeparator);
  }
}

class WriteRegularFileTest : public ::testing::Test {
 protected:
  TempFolder dir;
};

TEST_F(WriteRegularFileTest, CreatesAndReplacesRegularFiles) {
  const std::string path = dir / "RavlenE1.jpg";
  ASSERT_EQ(FailureText(WriteRegularFile(path, std::string("\xFF\xD8\x00\x01", 4))), "");
  EXPECT_EQ(ReadFile(path), std::string("\xFF\xD8\x00\x01", 4));
  // shorter: nothing of the old content stays
  ASSERT_EQ(FailureText(WriteRegularFile(path, "ab")), "");
  EXPECT_EQ(ReadFile(path), "ab");
  ASSERT_EQ(FailureText(WriteRegularFile(path, "")), "");
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(WriteRegularFileTest, RefusesWhatIsNoRegularFile) {
  const std::string target = dir / "target.txt";
  WriteFile(target, "keep");
  std::vector<std::string> refused = {"folder.jpg", "no/such.jpg"};
  fs::create_directory(dir / "folder.jpg");
  // Links and FIFOs only where the system has them for this user.
  const bool links = MakeSymlink(target, dir / "link.jpg") &&
                     MakeSymlink(dir / "nowhere.txt", dir / "dangling.jpg");
  if (links) {
    refused.insert(refused.end(), {"link.jpg", "dangling.jpg"});
  }
  if (MakeFifo(dir / "fifo.jpg")) {
    refused.push_back("fifo.jpg");
  }

  for (const std::string& name : refused) {
    const Status written = WriteRegularFile(dir / name, "new");
    EXPECT_EQ(FailureKind(written), ErrorKind::File) << name;
    EXPECT_EQ(FailureText(written).rfind("Cannot write the file \"" + (dir / name) + "\": ", 0), 0u)
        << FailureText(written);
  }
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
  EXPECT_EQ(fs::is_symlink(dir / "link.jpg"), links);
}

// A file the user named, such as the import log: written through a link, private when new, and
// nothing but a regular file, refused without blocking on a FIFO that nobody reads.
TEST_F(WriteRegularFileTest, WriteUserFileWritesOnlyRegularFiles) {
  const std::string log = dir / "ravlen.log";
  EXPECT_EQ(FailureText(WriteUserFile(log, "a longer first text")), "");
  EXPECT_EQ(FailureText(WriteUserFile(log, "short")), "");
  EXPECT_EQ(ReadFile(log), "short");
#ifndef _WIN32
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  if (MakeSymlink(log, dir / "link.log")) {
    EXPECT_EQ(FailureText(WriteUserFile(dir / "link.log", "through the link")), "");
    EXPECT_EQ(ReadFile(log), "through the link");
  }
  fs::create_directory(dir / "folder.log");
  EXPECT_EQ(FailureText(WriteUserFile(dir / "folder.log", "x")), "it is not a regular file");
  if (MakeFifo(dir / "fifo.log")) {
    EXPECT_EQ(FailureText(WriteUserFile(dir / "fifo.log", "x")), "it is not a regular file");
  }
  const Status missing = WriteUserFile(dir / "no/such.log", "x");
  EXPECT_EQ(FailureKind(missing), ErrorKind::File);
  EXPECT_NE(FailureText(missing), "");
}

TEST_F(WriteRegularFileTest, CreateOwnFileRefusesWhatIsNotOurs) {
  const std::string target = dir / "target.txt";
  WriteFile(target, "keep");
  // Links and FIFOs only where the system has them for this user.
  const bool links = MakeSymlink(target, dir / "link.jpg") &&
                     MakeSymlink(dir / "nowhere.txt", dir / "dangling.jpg");
  fs::create_directory(dir / "folder.jpg");
  const bool fifo = MakeFifo(dir / "fifo.jpg");
  WriteFile(dir / "planted.jpg", "planted");
  const bool planted = GiveToAnotherUser(dir / "planted.jpg");

  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"link.jpg", links ? "it is a symbolic link" : nullptr},
      {"dangling.jpg", links ? "it is a symbolic link" : nullptr},
      {"folder.jpg", "it is not a regular file"},
      {"fifo.jpg", fifo ? "it is not a regular file" : nullptr},
      {"planted.jpg", planted ? "it belongs to another user" : nullptr},
#ifdef _WIN32
      {"no/such.jpg", ""},  // the system's own text for a missing folder
#else
      {"no/such.jpg", "No such file or directory"},
#endif
  };
  for (const Case& c : cases) {
    if (c.reason == nullptr) {
      continue;  // cannot be made here
    }
    SCOPED_TRACE(c.name);
    const Status created = CreateOwnFile(dir / c.name);
    const std::string expected = "Cannot create the file \"" + (dir / c.name) + "\": " + c.reason;
    EXPECT_EQ(FailureKind(created), ErrorKind::File);
    EXPECT_EQ(FailureText(created).substr(0, expected.size()), expected);
  }
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_EQ(ReadFile(dir / "planted.jpg"), "planted");
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
  EXPECT_EQ(fs::is_symlink(dir / "link.jpg"), links);
}

#ifndef _WIN32  // the file's mode and link count are POSIX's
// A picture of an earlier read is ours: it is replaced by a new, empty file that only we can
// read; a hard link to it keeps its content.
TEST_F(WriteRegularFileTest, CreateOwnFileReplacesOurEarlierFile) {
  const std::string path = dir / "RavlenE1.jpg";
  WriteFile(path, "earlier");
  fs::create_hard_link(path, dir / "elsewhere.jpg");
  ASSERT_EQ(FailureText(CreateOwnFile(path)), "");
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(ReadFile(dir / "elsewhere.jpg"), "earlier");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_nlink, 1u);
  ASSERT_EQ(FailureText(CreateOwnFile(dir / "RavlenNew.jpg")), "");
  EXPECT_TRUE(fs::is_regular_file(dir / "RavlenNew.jpg"));
}
#endif

// The names are matched the way the system's file system compares names: letter case counts on
// POSIX, and not on Windows, where "Ravlen.JPG" and "Ravlen.jpg" are one file.
TEST(RemoveTemporaryPicturesTest, DeletesOnlyRegularPictureFiles) {
  TempFolder dir;
  TempFolder outside;
  ScopedEnv tmpdir(kTempFolderVariable, dir.Path().string());
  const std::string target = outside / "Ravlen7.jpg";
  WriteFile(target, "target");
#ifdef _WIN32
  const bool caseCounts = false;
#else
  const bool caseCounts = true;
#endif
  std::vector<std::string> deleted = {"RavlenE1.jpg", "Ravlen.jpg", "Ravlen 2 3.jpg"};
  std::vector<std::string> kept = {"RavlenE1.png", "RavlenE1.jpg.bak", "XRavlen.jpg"};
  for (const std::string name : {"ravlene2.jpg", "RAVLEN3.JPG"}) {
    (caseCounts ? kept : deleted).push_back(name);
  }
  for (const std::string& name : deleted) {
    WriteFile(dir / name, "picture");
  }
  for (const std::string& name : kept) {
    WriteFile(dir / name, "other");
  }
  kept.insert(kept.end(), {"RavlenDir.jpg", "RavlenDir.jpg/inner.txt"});
  if (MakeSymlink(target, dir / "Ravlenx.jpg")) {
    kept.push_back("Ravlenx.jpg");
  }
  fs::create_directory(dir / "RavlenDir.jpg");
  WriteFile(dir / "RavlenDir.jpg/inner.txt", "inner");
  WriteFile(dir / "RavlenOther.jpg", "another user's");
  const bool othersFile = GiveToAnotherUser(dir / "RavlenOther.jpg");

  RemoveTemporaryPictures();

  for (const std::string& name : deleted) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
  }
  for (const std::string& name : kept) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
  }
  EXPECT_EQ(ReadFile(target), "target");
  EXPECT_EQ(fs::exists(dir / "RavlenOther.jpg"), othersFile);
}

}  // namespace
}  // namespace ravlen
