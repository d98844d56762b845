/*
 * Implements the same system services for Windows through wide-character APIs, with Utf8ToWide and
 * WideToUtf8 converting at every boundary because the program holds text as UTF-8. Regional
 * settings come from the user's locale. The own-file functions open with
 * FILE_FLAG_OPEN_REPARSE_POINT and check the handle with NotRegularFile. Unlike POSIX there is no
 * owner check, since the folders used belong to the user. ReplaceOwnFile writes a ".new" file,
 * flushes it and moves it over the target. Failure reasons use FormatMessage text from
 * SystemMessage.
 */
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/own_files.h"
#include "base/regional_settings.h"
#include "base/utf8_win.h"

namespace ravlen {

std::wstring Utf8ToWide(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  // The first call, with no buffer, returns the number of wide characters needed. When it fails it
  // returns 0, and the result is an empty string.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  }
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  // The same two passes as Utf8ToWide: measure first, then convert into a string of that size.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  }
  return narrow;
}

namespace {

std::string LocaleText(LCTYPE type) {
  wchar_t buffer[128] = {};
  // GetLocaleInfoEx fails when the value does not fit in 128 characters, which yields empty text.
  // The buffer is null-terminated, so the conversion stops at the end of the value.
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 128) <= 0) {
    return {};
  }
  return WideToUtf8(buffer);
}

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate text, hence the cast of its address
  // and the LocalFree.
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = size > 0 ? WideToUtf8(std::wstring_view(text, size)) : std::string();
  if (text) {
    LocalFree(text);
  }
  // System messages end in CR LF, which is trimmed. When no text is found, code 5 reads "error 5".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

RegionalSettings LoadSystemRegionalSettings() {
  RegionalSettings settings;
  // LocaleText is empty on failure; any pattern the converter rejects keeps the default.
  if (auto converted = ShortDateFormatFromWindows(LocaleText(LOCALE_SSHORTDATE))) {
    settings.shortDateFormat = *converted;
  }
  // An empty separator keeps ":".
  const std::string separator = LocaleText(LOCALE_STIME);
  if (!separator.empty()) {
    settings.timeSeparator = separator;
  }
  return settings;
}

OleDate SystemNow() {
  SYSTEMTIME local{};
  // GetLocalTime gives the local wall clock with milliseconds, so no epoch arithmetic is needed.
  GetLocalTime(&local);
  DateTimeParts parts;
  parts.year = local.wYear;
  parts.month = local.wMonth;
  parts.day = local.wDay;
  parts.hour = local.wHour;
  parts.minute = local.wMinute;
  parts.second = local.wSecond;
  parts.millisecond = local.wMilliseconds;
  return OleDate::FromParts(parts);
}

std::string TempFolderPath() {
  wchar_t buffer[MAX_PATH + 2] = {};
  // GetTempPathW returns the length without the terminating null, or the size needed when the
  // buffer is too small. Zero or a larger value falls back to "C:\\", so path is never empty.
  const DWORD size = GetTempPathW(MAX_PATH + 1, buffer);
  std::string path = size > 0 && size <= MAX_PATH + 1 ? WideToUtf8(buffer) : std::string("C:\\");
  if (path.back() != '\\') {
    path += '\\';
  }
  return path;
}

std::optional<std::string> EnvironmentText(const char* name) {
  // The name is converted as well, so _wgetenv reads the wide environment.
  const wchar_t* value = _wgetenv(Utf8ToWide(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return WideToUtf8(value);
}

std::string ProgramDirectory() {
  wchar_t buffer[32768];
  // 32768 wide characters holds the longest extended-length path; a size that fills the buffer
  // means truncation.
  const DWORD size = GetModuleFileNameW(nullptr, buffer, 32768);
  if (size == 0 || size >= 32768) {
    return {};
  }
  // u8string keeps the name as UTF-8; its char8_t units are copied into a plain string.
  const std::u8string text = std::filesystem::path(buffer).parent_path().u8string();
  return std::string(text.begin(), text.end());
}

Status WriteRegularFile(const std::string& path, const std::string& bytes) {
  const auto fail = [&path](const std::string& reason) {
    return Fail(ErrorKind::File, "Cannot write the file \"" + path + "\": " + reason);
  };
  // Opened without truncating and without following a reparse point; the checks come first,
  // the truncation after them.
  HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // OPEN_ALWAYS opens or creates without truncating. Share mode 0 keeps others out while writing,
  // and the reparse flag opens a link itself, which the check below refuses.
  if (file == INVALID_HANDLE_VALUE) {
    return fail(SystemMessage(GetLastError()));
  }
  FILE_ATTRIBUTE_TAG_INFO info{};
  const bool known =
      GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info) != 0;
  // GetFileType refuses pipes and character devices; the attributes refuse links and directories.
  if (!known || GetFileType(file) != FILE_TYPE_DISK ||
      (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(file);
    return fail("it is not a regular file");
  }
  // The file pointer is still at 0, so SetEndOfFile empties an existing file, only after the
  // checks.
  if (!SetEndOfFile(file)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return fail(SystemMessage(error));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    // Chunks of at most 1 MiB keep each count within a DWORD.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    DWORD n = 0;
    if (!WriteFile(file, bytes.data() + written, chunk, &n, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      return fail(SystemMessage(error));
    }
    written += n;
  }
  CloseHandle(file);
  return Ok();
}

Status WriteUserFile(const std::string& path, const std::string& bytes) {
  // The folder's inherited access applies: a user's own folders are not readable by others.
  std::error_code ignored;
  const std::filesystem::path target = PathFromUtf8(path);
  // exists and is_regular_file follow links, so a link to a regular file is accepted. A failing
  // test counts as absent.
  if (std::filesystem::exists(target, ignored) &&
      !std::filesystem::is_regular_file(target, ignored)) {
    return Fail(ErrorKind::File, "it is not a regular file");
  }
  // errno is cleared so that a failure that does not set it is reported as EIO rather than as an
  // older error.
  errno = 0;
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  if (file) {
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
  }
  // The stream state is read after close, so a failed write or close is reported.
  if (file) {
    return Ok();
  }
  return Fail(ErrorKind::File, std::generic_category().message(errno ? errno : EIO));
}

Status CreateOwnFile(const std::string& path) {
  const auto fail = [&path](const std::string& reason) {
    return Fail(ErrorKind::File, "Cannot create the file \"" + path + "\": " + reason);
  };
  const std::wstring wide = Utf8ToWide(path);
  // A directory or reparse point is refused; a missing path goes straight to creation.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return fail("it is not a regular file");
    }
    // The user's temporary folder is the user's own; a file there that the user may not delete
    // is refused below.
    if (!DeleteFileW(wide.c_str())) {
      const DWORD error = GetLastError();
      // A file that is already gone is fine.
      if (error != ERROR_FILE_NOT_FOUND) {
        return fail(SystemMessage(error));
      }
    }
  }
  // CREATE_NEW fails with ERROR_FILE_EXISTS when any file appeared after the delete, so success
  // means this call made it.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return fail(error == ERROR_FILE_EXISTS ? std::string("another file took its place")
                                           : SystemMessage(error));
  }
  CloseHandle(file);
  return Ok();
}

std::optional<std::string> UserStateFolder() {
  std::optional<std::string> local = EnvironmentText("LOCALAPPDATA");
  // An empty variable counts as unset, and USERPROFILE\AppData\Local is used instead.
  if (!local || local->empty()) {
    const std::optional<std::string> profile = EnvironmentText("USERPROFILE");
    if (!profile || profile->empty()) {
      return std::nullopt;
    }
    local = *profile + "\\AppData\\Local";
  }
  const char last = local->back();
  // "C:\Users\a\AppData\Local" gives "C:\Users\a\AppData\Local\Ravlen\". A trailing slash or
  // backslash is not doubled.
  return *local + (last == '\\' || last == '/' ? "" : "\\") + "Ravlen\\";
}

namespace {

Failure FileFailure(const std::string& what, const std::string& path, const std::string& reason) {
  return Fail(ErrorKind::File, what + " \"" + path + "\": " + reason);
}

// Opens path without following a reparse point; INVALID_HANDLE_VALUE with GetLastError() set
// when it fails. The folder under %LOCALAPPDATA% is the user's own, which keeps the file from
// the other users.
HANDLE OpenOwnFile(const std::string& path, DWORD access, DWORD disposition) {
  // The share flags let other handles read, write, rename or delete meanwhile. The reparse flag
  // opens a link itself, which NotRegularFile then refuses.
  return CreateFileW(Utf8ToWide(path).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Why an open handle is no regular file; empty when it is one.
std::string NotRegularFile(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  const bool known =
      GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info) != 0;
  // The same test as in WriteRegularFile: a disk file without the link or directory attribute.
  if (!known || GetFileType(file) != FILE_TYPE_DISK ||
      (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return "it is not a regular file";
  }
  return {};
}

bool WriteAll(HANDLE file, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // Chunks of at most 1 MiB keep each count within a DWORD; partial writes continue from the
    // offset reached.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    DWORD n = 0;
    if (!WriteFile(file, bytes.data() + written, chunk, &n, nullptr)) {
      return false;
    }
    written += n;
  }
  return true;
}

}  // namespace

Result<std::optional<std::string>> ReadOwnFile(const std::string& path) {
  HANDLE file = OpenOwnFile(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A missing file or folder gives an empty optional rather than a failure.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::optional<std::string>();
    }
    return FileFailure("Cannot read the file", path, SystemMessage(error));
  }
  if (const std::string problem = NotRegularFile(file); !problem.empty()) {
    CloseHandle(file);
    return FileFailure("Cannot read the file", path, problem);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      return FileFailure("Cannot read the file", path, SystemMessage(error));
    }
    // ReadFile reports end of file as success with zero bytes.
    if (n == 0) {
      break;
    }
    bytes.append(buffer, n);
  }
  CloseHandle(file);
  return std::optional<std::string>(std::move(bytes));
}

Status AppendOwnLine(const std::string& path, const std::string& line) {
  std::error_code ignored;
  const std::u8string folder = PathFromUtf8(path).parent_path().u8string();
  // Folder errors are ignored; the open below reports the reason.
  std::filesystem::create_directories(std::filesystem::path(folder), ignored);
  // Only FILE_APPEND_DATA to write: every write goes to the end, in one piece.
  HANDLE file = OpenOwnFile(path, GENERIC_READ | FILE_APPEND_DATA, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    return Fail(ErrorKind::File, SystemMessage(GetLastError()));
  }
  std::string problem = NotRegularFile(file);
  std::string bytes = line + "\n";
  LARGE_INTEGER size{};
  // The last-byte repair is skipped when GetFileSizeEx fails or the file is empty.
  if (problem.empty() && GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    OVERLAPPED at{};
    // The offset of the last byte is split into low and high halves: a size of 5 reads offset 4.
    // The OVERLAPPED gives the read an explicit offset.
    at.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xffffffff);
    at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    char last = '\n';
    DWORD n = 0;
    // As on POSIX, a cut last line gets its line break first: "abc" plus "x" becomes "abc\nx\n".
    if (ReadFile(file, &last, 1, &n, &at) && n == 1 && last != '\n') {
      bytes.insert(bytes.begin(), '\n');
    }
  }
  if (problem.empty() && !WriteAll(file, bytes)) {
    problem = SystemMessage(GetLastError());
  }
  CloseHandle(file);
  if (!problem.empty()) {
    return Fail(ErrorKind::File, problem);
  }
  return Ok();
}

Status ReplaceOwnFile(const std::string& path, const std::string& bytes) {
  HANDLE existing = OpenOwnFile(path, GENERIC_READ, OPEN_EXISTING);
  // Any failure to open the existing file, not only a missing one, goes on to the write.
  if (existing != INVALID_HANDLE_VALUE) {
    const std::string problem = NotRegularFile(existing);
    CloseHandle(existing);
    if (!problem.empty()) {
      return FileFailure("Cannot replace the file", path, problem);
    }
  }
  const std::string fresh = path + ".new";
  // A leftover ".new" is removed because CREATE_NEW would refuse it.
  DeleteFileW(Utf8ToWide(fresh).c_str());
  HANDLE file = OpenOwnFile(fresh, GENERIC_WRITE, CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) {
    return FileFailure("Cannot write the file", fresh, SystemMessage(GetLastError()));
  }
  // FlushFileBuffers runs only after a full write; the error is saved before CloseHandle.
  const bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!written) {
    DeleteFileW(Utf8ToWide(fresh).c_str());
    return FileFailure("Cannot write the file", fresh, SystemMessage(error));
  }
  // MOVEFILE_REPLACE_EXISTING replaces the target; MOVEFILE_WRITE_THROUGH returns only after the
  // move is flushed.
  if (!MoveFileExW(Utf8ToWide(fresh).c_str(), Utf8ToWide(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD moveError = GetLastError();
    DeleteFileW(Utf8ToWide(fresh).c_str());
    return FileFailure("Cannot replace the file", path, SystemMessage(moveError));
  }
  return Ok();
}

void RemoveTemporaryPictures() {
  const std::wstring folder = Utf8ToWide(TempFolderPath());
  WIN32_FIND_DATAW found{};
  // No match gives INVALID_HANDLE_VALUE and nothing to do.
  HANDLE search = FindFirstFileW((folder + L"Ravlen*.jpg").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    // The pattern also matches through 8.3 short names ("Ravlen1.jpgx" as "RAVLEN~1.JPG"), so
    // the long name is checked again. Only plain files: no directory, link or reparse point.
    const std::wstring_view name(found.cFileName);
    // The comparisons ignore case, as Windows file names do. The length check keeps the suffix
    // test inside the name.
    const bool ours = name.size() >= 10 && _wcsnicmp(found.cFileName, L"Ravlen", 6) == 0 &&
                      _wcsicmp(found.cFileName + name.size() - 4, L".jpg") == 0;
    if (ours &&
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      // The attributes come from the find data; the whole path is rebuilt from the folder.
      DeleteFileW((folder + found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace ravlen

#endif  // _WIN32
