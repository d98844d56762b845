#include "reader/folder_path.h"

namespace ravlen {

std::string JoinFolderPath(const std::string& parentPath, const std::string& name) {
  std::string path = parentPath;
  if (!path.empty()) {
    path += kFolderPathSeparator;
  }
  for (const char c : name) {
    if (c == kFolderPathSeparator || c == '\\') {
      path += '\\';
    }
    path += c;
  }
  return path;
}

std::vector<std::string> SplitFolderPath(const std::string& path) {
  std::vector<std::string> names(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\' && i + 1 < path.size() &&
        (path[i + 1] == kFolderPathSeparator || path[i + 1] == '\\')) {
      names.back() += path[++i];
    } else if (c == kFolderPathSeparator) {
      names.emplace_back();
    } else {
      names.back() += c;
    }
  }
  return names;
}

std::string NormalFolderPath(const std::string& path) {
  std::string normal;
  bool first = true;
  for (const std::string& name : SplitFolderPath(path)) {
    normal =
        first ? JoinFolderPath("", name) : normal + kFolderPathSeparator + JoinFolderPath("", name);
    first = false;
  }
  return normal;
}

}  // namespace ravlen
