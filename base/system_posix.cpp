/*
 * Implements the system services for POSIX systems: the date format of the LC_TIME locale, the
 * current local time, the temporary and program folders, environment variables, and a set of file
 * readers and writers. Every file function except WriteUserFile refuses a final symbolic link.
 * WriteAll is shared by the writers, so partial and interrupted writes are handled in one place.
 * The own-file functions check the open descriptor with NotOwnRegularFile, so the check applies to
 * the file actually in use and not to a path that may have changed. ReplaceOwnFile writes a
 * sibling ".new" file, syncs it and renames it over the target.
 */
#ifndef _WIN32

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/own_files.h"
#include "base/regional_settings.h"
#include "base/result.h"

namespace ravlen {

RegionalSettings LoadSystemRegionalSettings() {
  RegionalSettings settings;
  // newlocale with "" reads LC_ALL, LC_TIME and LANG from the environment without touching the
  // process's global locale.
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  // newlocale fails when the environment names a locale that is not installed, and the
  // RegionalSettings defaults are kept.
  if (locale == static_cast<locale_t>(0)) {
    return settings;
  }
  if (const char* format = nl_langinfo_l(D_FMT, locale)) {
    // A format that ShortDateFormatFromPosix cannot express leaves the default in place.
    if (auto converted = ShortDateFormatFromPosix(format)) {
      settings.shortDateFormat = *converted;
    }
  }
  // The text from nl_langinfo_l may belong to the locale object, so it is converted before the
  // locale is freed.
  freelocale(locale);
  return settings;
}

OleDate SystemNow() {
  const auto now = std::chrono::system_clock::now();
  // Seconds and milliseconds come from the same time point so they agree. For example,
  // 1700000000123 ms gives 1700000000 s and 123 ms.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  DateTimeParts parts;
  // struct tm counts years from 1900 and months from 0.
  parts.year = local.tm_year + 1900;
  parts.month = local.tm_mon + 1;
  parts.day = local.tm_mday;
  parts.hour = local.tm_hour;
  parts.minute = local.tm_min;
  // tm_sec may be 60; it is held to 59 so that the second stays in the range 0–59.
  parts.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  parts.millisecond = static_cast<int>(ms.count() % 1000);
  return OleDate::FromParts(parts);
}

std::string TempFolderPath() {
  std::error_code error;
  // The error_code overload does not throw. A failure or an empty result falls back to /tmp, so
  // path is never empty below.
  std::string path = std::filesystem::temp_directory_path(error).string();
  if (error || path.empty()) {
    path = "/tmp";
  }
  // The trailing slash lets callers append a file name directly.
  if (path.back() != '/') {
    path += '/';
  }
  return path;
}

std::optional<std::string> EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::string ProgramDirectory() {
  std::error_code error;
  // /proc/self/exe links to the running executable; where it cannot be read, error is set and the
  // result is empty.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

namespace {

// Writes all of bytes, going on after an interrupted write; false with errno set on failure.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from the offset reached.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Status WriteRegularFile(const std::string& path, const std::string& bytes) {
  // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link, so that case
  // gets a plain reason instead of the strerror text.
  const auto fail = [&path](int error) {
    const std::string reason =
        error == ELOOP ? std::string("it is a symbolic link") : std::strerror(error);
    return Fail(ErrorKind::File, "Cannot write the file \"" + path + "\": " + reason);
  };
  // O_NONBLOCK keeps a FIFO without a reader from blocking the open; it fails with ENXIO.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  // Mode 0600 applies only when the file is created; O_TRUNC has already emptied an existing file.
  if (fd < 0) {
    return fail(errno);
  }
  struct stat info {};
  // fstat on the descriptor checks the file that was really opened, not whatever the path names
  // now.
  if (::fstat(fd, &info) != 0) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    ::close(fd);
    return fail(error);
  }
  // A device, or a FIFO that has a reader, can be opened for writing; only a regular file is
  // written.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Fail(ErrorKind::File,
                "Cannot write the file \"" + path + "\": it is not a regular file");
  }
  if (!WriteAll(fd, bytes)) {
    const int error = errno;
    ::close(fd);
    return fail(error);
  }
  // close can report a delayed write error, so its result counts.
  if (::close(fd) != 0) {
    return fail(errno);
  }
  return Ok();
}

Status WriteUserFile(const std::string& path, const std::string& bytes) {
  const auto fail = [](const std::string& reason) { return Fail(ErrorKind::File, reason); };
  // Checked before the open, so that a FIFO is never opened for writing at all.
  struct stat info {};
  // stat follows links, so a link to a regular file passes. When stat fails, for example because
  // nothing exists yet, the open below decides.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return fail("it is not a regular file");
  }
  // There is no O_TRUNC here. The file is emptied only after fstat confirms it is regular, in case
  // something other than a regular file appeared after the stat.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    return fail(std::strerror(errno));
  }
  // errno is passed in by the caller before close runs, so the reason is not lost.
  const auto failed = [fd, &fail](int error) {
    ::close(fd);
    return fail(std::strerror(error));
  };
  if (::fstat(fd, &info) != 0) {
    return failed(errno);
  }
  // The fixed reason is used because errno means nothing here.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail("it is not a regular file");
  }
  if (::ftruncate(fd, 0) != 0) {
    return failed(errno);
  }
  if (!WriteAll(fd, bytes)) {
    return failed(errno);
  }
  // fail is used here, not failed, because the descriptor is already closed.
  if (::close(fd) != 0) {
    return fail(std::strerror(errno));
  }
  return Ok();
}

Status CreateOwnFile(const std::string& path) {
  const auto fail = [&path](const std::string& reason) {
    return Fail(ErrorKind::File, "Cannot create the file \"" + path + "\": " + reason);
  };
  struct stat info {};
  // lstat does not follow a link, so the link itself is seen and refused. ENOENT means the path is
  // free; any other error stops the call.
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      return fail("it is a symbolic link");
    }
    if (!S_ISREG(info.st_mode)) {
      return fail("it is not a regular file");
    }
    if (info.st_uid != ::geteuid()) {
      return fail("it belongs to another user");
    }
    // In a shared folder (sticky bit) only we can remove our own file, so nobody can put
    // another in its place between this check and the unlink.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      // ENOENT is ignored because the file may already be gone, which is the wanted result.
      return fail(std::strerror(errno));
    }
  } else if (errno != ENOENT) {
    return fail(std::strerror(errno));
  }
  // O_CREAT with O_EXCL fails with EEXIST when anything, a link included, appeared after the
  // unlink. So success means this call made the file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return fail(errno == EEXIST ? std::string("another file took its place")
                                : std::strerror(errno));
  }
  ::close(fd);
  return Ok();
}

std::optional<std::string> UserStateFolder() {
  const std::optional<std::string> state = EnvironmentText("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is invalid and is ignored, as the base directory rules say.
  if (state && !state->empty() && state->front() == '/') {
    return *state + (state->back() == '/' ? "" : "/") + "ravlen/";
  }
  const std::optional<std::string> home = EnvironmentText("HOME");
  if (home && !home->empty() && home->front() == '/') {
    // HOME "/home/a" gives "/home/a/.local/state/ravlen/".
    return *home + (home->back() == '/' ? "" : "/") + ".local/state/ravlen/";
  }
  return std::nullopt;
}

namespace {

Failure FileFailure(const std::string& what, const std::string& path, const std::string& reason) {
  return Fail(ErrorKind::File, what + " \"" + path + "\": " + reason);
}

// Why an open file descriptor is not this user's own regular file; empty when it is.
std::string NotOwnRegularFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return std::strerror(errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return "it is not a regular file";
  }
  if (info.st_uid != ::geteuid()) {
    return "it belongs to another user";
  }
  return {};
}

std::string OpenFailure(int error) {
  return error == ELOOP ? std::string("it is a symbolic link") : std::strerror(error);
}

// Creates the folders of path that are missing, each readable by its owner only.
void MakeOwnFolders(const std::filesystem::path& folder) {
  // The prefix grows one component at a time: "/a/b" tries "/", then "/a", then "/a/b". Existing
  // folders give EEXIST and keep their modes; the first other error stops the loop.
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return;  // the open that follows says why
    }
  }
}

}  // namespace

Result<std::optional<std::string>> ReadOwnFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO at the path from blocking the open; NotOwnRegularFile then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file gives an empty optional; an existing empty file gives an empty string.
    if (errno == ENOENT) {
      return std::optional<std::string>();
    }
    return FileFailure("Cannot read the file", path, OpenFailure(errno));
  }
  if (const std::string problem = NotOwnRegularFile(fd); !problem.empty()) {
    ::close(fd);
    return FileFailure("Cannot read the file", path, problem);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return FileFailure("Cannot read the file", path, std::strerror(error));
    }
    if (n == 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(bytes));
}

Status AppendOwnLine(const std::string& path, const std::string& line) {
  MakeOwnFolders(std::filesystem::path(path).parent_path());
  // O_RDWR is needed for the pread of the last byte. O_APPEND puts every write at the current end.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    return Fail(ErrorKind::File, OpenFailure(errno));
  }
  std::string problem = NotOwnRegularFile(fd);
  struct stat info {};
  // Group and other permission bits of an existing file are cleared; fchmod's result is not
  // checked. When there is a problem, info stays zero, so the size test below is skipped.
  if (problem.empty() && ::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) {
    ::fchmod(fd, 0600);
  }
  std::string bytes = line + "\n";
  char last = '\n';
  // For a file ending in "abc" with no line break, last is 'c' and the bytes become "\nline\n".
  // pread does not move the file offset.
  if (problem.empty() && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 &&
      last != '\n') {
    bytes.insert(bytes.begin(), '\n');
  }
  if (problem.empty() && !WriteAll(fd, bytes)) {
    problem = std::strerror(errno);
  }
  // The descriptor is closed on every path, and the first error found is kept.
  if (::close(fd) != 0 && problem.empty()) {
    problem = std::strerror(errno);
  }
  if (!problem.empty()) {
    return Fail(ErrorKind::File, problem);
  }
  return Ok();
}

Status ReplaceOwnFile(const std::string& path, const std::string& bytes) {
  // A missing target is allowed; any other open error, or a target that is not this user's regular
  // file, stops the call before anything is written.
  const int existing = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (existing >= 0) {
    const std::string problem = NotOwnRegularFile(existing);
    ::close(existing);
    if (!problem.empty()) {
      return FileFailure("Cannot replace the file", path, problem);
    }
  } else if (errno != ENOENT) {
    return FileFailure("Cannot replace the file", path, OpenFailure(errno));
  }
  // The ".new" file sits next to the target, so the rename stays on one filesystem. A leftover is
  // removed first because O_EXCL would refuse it.
  const std::string fresh = path + ".new";
  ::unlink(fresh.c_str());
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return FileFailure("Cannot write the file", fresh, std::strerror(errno));
  }
  // fsync runs only after a full write and puts the data on disk before the new file takes the
  // name. errno is saved before close can change it.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int error = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(fresh.c_str());
    // When only close failed, its errno is used; otherwise the error saved from the write or the
    // fsync.
    return FileFailure("Cannot write the file", fresh, std::strerror(written ? errno : error));
  }
  // rename replaces the target in one step, so readers see either the old file or the new one
  // whole.
  if (::rename(fresh.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(fresh.c_str());
    return FileFailure("Cannot replace the file", path, std::strerror(renameError));
  }
  return Ok();
}

void RemoveTemporaryPictures() {
  std::error_code error;
  std::filesystem::directory_iterator it(TempFolderPath(), error);
  if (error) {
    return;
  }
  // increment(error) ends the loop on a failing step instead of throwing.
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) {
      return;
    }
    const std::string name = it->path().filename().string();
    // Since "Ravlen" plus ".jpg" is ten characters, the length check keeps the prefix and the
    // suffix from overlapping; "Ravlen.jpg" is the shortest name matched.
    if (name.size() < 10 || !name.starts_with("Ravlen") || !name.ends_with(".jpg")) {
      continue;
    }
    struct stat info {};
    // lstat does not follow links; only this user's regular files go on to unlink.
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    // unlink removes a link itself rather than its target, and refuses a directory, so an entry
    // swapped since the check above cannot make it reach anything else.
    ::unlink(it->path().c_str());
  }
}

}  // namespace ravlen

#endif  // _WIN32
