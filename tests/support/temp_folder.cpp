/*
 * Gives each test its own folder under the system's temporary folder, made under a random name and
 * removed with its contents by the destructor. It also provides whole-file reading and writing on
 * filesystem paths or UTF-8 texts, and makes links and FIFOs where the system allows. PathOf and
 * Utf8Of carry paths between UTF-8 text and std::filesystem::path, so the text overloads all go
 * through the path ones.
 */
#include "tests/support/temp_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ravlen::test {

std::filesystem::path PathOf(const std::string& utf8) {
  // The bytes are handed over as char8_t, so the path reads them as UTF-8 whatever the process
  // locale is.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TempFolder::TempFolder(const std::string& prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Up to 100 random names are tried. create_directory returns false for a name that already
  // exists, so a folder another run holds is never shared; the error_code keeps a failure from
  // throwing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / (prefix + "-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  // Reached only when all 100 attempts failed.
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A test may have taken the rights away to provoke a failure.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::operator/(const std::string& name) const {
  // make_preferred turns '/' into the system's separator, so on Windows "a/b" becomes
  // "<folder>\a\b".
  return Utf8Of(path_ / PathOf(name).make_preferred());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields no characters, which gives the empty result for an
  // unreadable file.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFile(const std::string& utf8Path) {
  return ReadFile(PathOf(utf8Path));
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) {
    // This overload has no error_code, so a folder that cannot be made throws
    // std::filesystem::filesystem_error.
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream is checked after the write, so a failed open and a failed write both throw.
  if (!out) {
    throw std::runtime_error("cannot write " + Utf8Of(path));
  }
}

void WriteFile(const std::string& utf8Path, const std::string& bytes) {
  WriteFile(PathOf(utf8Path), bytes);
}

bool Readable(const std::string& utf8Path) {
  return std::ifstream(PathOf(utf8Path), std::ios::binary).is_open();
}

bool GiveToAnotherUser(const std::string& utf8Path) {
#ifdef _WIN32
  (void)utf8Path;  // the tests have no second account to give it to
  return false;
#else
  // Only when the effective user is root; lchown changes the owner of a link itself and not the
  // file it points to.
  return ::geteuid() == 0 && ::lchown(utf8Path.c_str(), 65534, 65534) == 0;
#endif
}

bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

bool MakeFifo(const std::string& utf8Path) {
#ifdef _WIN32
  (void)utf8Path;
  return false;
#else
  // Mode 0600 lets only the owner read and write the FIFO.
  return ::mkfifo(utf8Path.c_str(), 0600) == 0;
#endif
}

}  // namespace ravlen::test
