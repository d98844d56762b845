#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ole_date.h"

namespace ravlen {

// The user's regional date and time settings. The short date format uses the codes d, dd, m,
// mm, yy and yyyy; every other character stands for itself ("dd.mm.yyyy" under German
// settings).
struct RegionalSettings {
  std::string shortDateFormat = "dd.mm.yyyy";
  std::string timeSeparator = ":";
};

// Windows: the user's regional settings. POSIX: the date format of the LC_TIME locale taken
// from the environment, and ":" as the time separator. Read once.
const RegionalSettings& CurrentRegionalSettings();
// Tests put their own settings in place; std::nullopt returns to the system's.
void OverrideRegionalSettings(std::optional<RegionalSettings> settings);

// The date part of a date in the short date format of the settings.
std::string FormatShortDate(const OleDate& date, const RegionalSettings& settings);

// A POSIX date format as nl_langinfo(D_FMT) gives it ("%d.%m.%Y") in the codes above
// ("dd.mm.yyyy"); std::nullopt when it holds something those codes cannot say.
std::optional<std::string> ShortDateFormatFromPosix(std::string_view format);
// The same for a Windows short date pattern as LOCALE_SSHORTDATE gives it ("dd.MM.yyyy").
std::optional<std::string> ShortDateFormatFromWindows(std::string_view pattern);

// Now, as local wall-clock time. Tests may fix it.
OleDate Now();
void OverrideNow(std::optional<OleDate> now);

// A path held as UTF-8 text, as the program holds every path. On Windows a plain string would be
// read in the ANSI code page, which cannot hold every name.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The user's temporary folder, ending with the path separator.
std::string TempFolderPath();

// A variable of the process environment in UTF-8 (read in Unicode on Windows, whose narrow
// environment cannot hold every path); nullopt when it is not set. For the front ends, which read
// the environment once and pass what they found on.
std::optional<std::string> EnvironmentText(const char* name);

// The folder of the running program (UTF-8), or empty when it cannot be told.
std::string ProgramDirectory();

// Writes bytes to a new file at path: an existing link is never followed and only a regular
// file is written (an existing regular file is replaced). Throws EOleException on failure, with
// the path and the reason.
void WriteRegularFile(const std::string& path, const std::string& bytes);

// Writes bytes to a file that the user named, such as the import log: a link is followed, since
// the user chose the name, but only a regular file is written (a FIFO or a device is refused
// without blocking) and an existing one is replaced. A new file is readable by its owner only,
// as it holds personal records. Empty when written, else the reason.
std::string WriteUserFile(const std::string& path, const std::string& bytes);

// Makes path a new, empty file that this user has just created, for a program that is given only
// the path to write to: the temporary folder may be shared, and a file planted there by another
// user could be read or swapped. An earlier file of this user at that name (a picture of an
// earlier read) is deleted first; a file of another user, a link or anything but a regular file
// is left alone and refused. Throws EOleException with the path and the reason.
void CreateOwnFile(const std::string& path);

// The folder where Ravlen keeps what it remembers between runs, with the path separator at
// its end: $XDG_STATE_HOME/ravlen/ (an absolute XDG_STATE_HOME only), else
// $HOME/.local/state/ravlen/ on POSIX; %LOCALAPPDATA%\Ravlen\ on Windows. nullopt when the
// environment names no such folder. Nothing is created here.
std::optional<std::string> UserStateFolder();

// The whole of a file that must be this user's own regular file; nullopt when there is none.
// Throws Exception (kind File) with the path and the reason for a link, anything but a regular
// file, a file of another user, or one that cannot be read.
std::optional<std::string> ReadOwnFile(const std::string& path);

// Appends `line` and a line break to this user's own file at path in one write, so lines that two
// programs append never mix. The file (readable by its owner only) and its folders are created
// when missing; a last line that lacks its line break (a crash cut it) is ended first. A link,
// a file of another user or anything but a regular file is refused. Empty when written, else the
// reason.
std::string AppendOwnLine(const std::string& path, const std::string& line);

// Replaces this user's own file at path by `bytes` in one step: a new file, readable by its owner
// only, renamed over it. Throws Exception (kind File) with the path and the reason.
void ReplaceOwnFile(const std::string& path, const std::string& bytes);

// Deletes the contact pictures ("Ravlen*.jpg") that earlier reads left in the temporary folder.
// Only regular files of this user are deleted; failures are ignored.
void RemoveTemporaryPictures();

}  // namespace ravlen
