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
  const std::vector<std::string> names = SplitFolderPath(path);
  std::string normal = JoinFolderPath("", names.front());
  for (std::size_t i = 1; i < names.size(); ++i) {
    normal += kFolderPathSeparator + JoinFolderPath("", names[i]);
  }
  return normal;
}

}  // namespace ravlen
