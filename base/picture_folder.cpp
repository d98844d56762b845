#include "base/picture_folder.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "base/environment.h"
#include "base/errors.h"

#ifdef _WIN32
#include <windows.h>

#include "base/utf8_win.h"
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace ravlen {
namespace {

// A new folder below parent that only this user may enter; its path with the separator.
std::string MakePrivateFolder(const std::string& parent) {
#ifdef _WIN32
  // The temporary folder of a Windows user is the user's own; the name only has to be new.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "ravlen-%08x", static_cast<unsigned>(random()));
    const std::string path = parent + name;
    if (CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr)) {
      return path + "\\";
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  throw EOleException("Cannot create a folder for the pictures in \"" + parent +
                      "\": " + std::system_category().message(static_cast<int>(GetLastError())));
#else
  std::string pattern = parent + "ravlen-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw EOleException("Cannot create a folder for the pictures in \"" + parent +
                        "\": " + std::strerror(errno));
  }
  return pattern + "/";
#endif
}

}  // namespace

PictureFolder::PictureFolder(std::string parent) : parent_(std::move(parent)) {}

PictureFolder::PictureFolder() : PictureFolder(TempFolderPath()) {}

PictureFolder::~PictureFolder() {
  if (!kept_) {
    RemovePictures();
  }
}

const std::string& PictureFolder::Path() {
  if (path_.empty()) {
    path_ = MakePrivateFolder(parent_);
  }
  return path_;
}

void PictureFolder::RemovePictures() {
  if (path_.empty()) {
    return;
  }
  const std::filesystem::path folder = PathFromUtf8(path_);
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::u8string name = it->path().filename().u8string();
    const bool picture = name.size() >= 10 && name.starts_with(u8"Ravlen") &&
                         name.ends_with(u8".jpg") && it->is_regular_file(error) &&
                         !it->is_symlink(error);
    if (picture) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
  // Only an empty folder goes; anything else put there stays, with it.
  std::error_code ignored;
  std::filesystem::remove(folder, ignored);
  path_.clear();
}

}  // namespace ravlen
