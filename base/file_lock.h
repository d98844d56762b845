#pragma once

// A lock that one process holds on a file for as long as it runs: two imports into the same
// server folder must not run at once, and the system lets the lock go when the process ends,
// however it ends (a kill, a crash), so no stale lock is ever left to clear by hand.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace ravlen {

class FileLock {
 public:
  // Takes the lock on the file at path (UTF-8), made (readable by its owner only) with its
  // folder when missing, without waiting. nullopt: another holder has it (another process, or
  // another FileLock of this one). A failure (kind File): the file cannot be made or opened,
  // or is a link or not this user's own.
  static Result<std::optional<FileLock>> TryAcquire(const std::string& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  const std::string& Path() const { return path_; }

 private:
  FileLock(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  void Release();

  std::string path_;
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
};

}  // namespace ravlen
