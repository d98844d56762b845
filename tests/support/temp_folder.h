#pragma once

// Files and folders of one test, on POSIX and on Windows alike: a fresh temporary folder, whole
// files read and written byte for byte. Where the systems differ (temporary folder, separator,
// links, FIFOs), the difference lives here and the tests say which of their cases only mean
// something on one system.

#include <filesystem>
#include <string>

namespace ravlen::test {

// The variable that names the user's temporary folder, and the separator the folder's path ends
// with.
#ifdef _WIN32
inline constexpr const char* kTempFolderVariable = "TMP";
inline constexpr char kSeparator = '\\';
#else
inline constexpr const char* kTempFolderVariable = "TMPDIR";
inline constexpr char kSeparator = '/';
#endif

// Paths as the program holds them: UTF-8 texts.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// A fresh folder in the temporary folder, removed with everything in it when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "ravlen-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The UTF-8 path of a name in the folder ("a/b" with the system's separator).
  std::string operator/(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The whole file, byte for byte; empty when it cannot be read. A text path is UTF-8.
std::string ReadFile(const std::filesystem::path& path);
std::string ReadFile(const std::string& utf8Path);
// Writes the bytes to a file, making its folder when needed; throws when that fails.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
void WriteFile(const std::string& utf8Path, const std::string& bytes);
// True when the file opens for reading.
bool Readable(const std::string& utf8Path);

// Hands a file or link to another user, as if that user had planted it; only root can, so
// false elsewhere.
bool GiveToAnotherUser(const std::string& utf8Path);
// A symbolic link, where the system lets this user make one (Windows asks for a privilege).
bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link);
// A FIFO; Windows' file systems have none.
bool MakeFifo(const std::string& utf8Path);

}  // namespace ravlen::test
