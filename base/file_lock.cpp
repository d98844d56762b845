/*
 * Takes an exclusive lock on a lock file without waiting, and keeps it in a move-only FileLock.
 * Closing the handle lets the lock go, and that happens on Release or on destruction. TryAcquire
 * makes missing folders and opens or creates the file without following a final link. It refuses
 * anything but a regular file, and it tells a lock held elsewhere (an empty optional) apart from a
 * real failure (kind File). Moves hand the handle over and leave -1 behind, so one object alone
 * closes it.
 */
#include "base/file_lock.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/environment.h"

#ifdef _WIN32
#include <windows.h>

#include "base/utf8_win.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace ravlen {

namespace {

Failure LockFailure(const std::string& path, const std::string& reason) {
  return Fail(ErrorKind::File, "Cannot use the lock file \"" + path + "\": " + reason);
}

}  // namespace

#ifdef _WIN32

Result<std::optional<FileLock>> FileLock::TryAcquire(const std::string& path) {
  std::error_code ignored;
  // Errors are ignored here: if the folder is still missing, the open below fails and reports the
  // reason.
  std::filesystem::create_directories(PathFromUtf8(path).parent_path(), ignored);
  HANDLE file =
      CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return LockFailure(path, "error " + std::to_string(GetLastError()));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(file);
    return LockFailure(path, "it is not a regular file");
  }
  OVERLAPPED at{};
  // Locks one byte at offset 0; LOCKFILE_FAIL_IMMEDIATELY makes a held lock return an error at
  // once instead of waiting.
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    // These codes mean another holder has the lock, which is the expected empty answer rather than
    // a failure.
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      return std::optional<FileLock>();
    }
    return LockFailure(path, "error " + std::to_string(error));
  }
  return std::optional<FileLock>(FileLock(path, reinterpret_cast<std::intptr_t>(file)));
}

void FileLock::Release() {
  if (handle_ != -1) {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));  // the lock goes with the handle
    handle_ = -1;
  }
}

#else

Result<std::optional<FileLock>> FileLock::TryAcquire(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(PathFromUtf8(path).parent_path(), ignored);
  // O_NOFOLLOW fails the open on a link at the final component, and O_NONBLOCK keeps a FIFO from
  // blocking it; a new file is created with mode 0600.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    return LockFailure(path, std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    return LockFailure(path, "it is not a regular file of this user's own");
  }
  // flock belongs to the open file, so a second FileLock in this process is refused too (a
  // fcntl lock would be granted to the same process again).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    // Only EWOULDBLOCK means another holder; every other errno is reported as a failure.
    if (error == EWOULDBLOCK) {
      return std::optional<FileLock>();
    }
    return LockFailure(path, std::strerror(error));
  }
  return std::optional<FileLock>(FileLock(path, fd));
}

void FileLock::Release() {
  if (handle_ != -1) {
    ::close(static_cast<int>(handle_));  // the lock goes with the descriptor
    handle_ = -1;
  }
}

#endif

FileLock::FileLock(FileLock&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The lock this object holds now is let go before it takes over the other's handle.
    Release();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  Release();
}

}  // namespace ravlen
