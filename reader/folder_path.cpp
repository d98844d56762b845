/*
 * Builds, splits and normalizes folder paths whose names escape "/" and backslash with a
 * backslash, and picks the listed names of sibling folders that share a name. JoinFolderPath
 * writes the escapes, SplitFolderPath reads them back, and NormalFolderPath runs a typed path
 * through both.
 */
#include "reader/folder_path.h"

#include <algorithm>

#include "sources/automation/names.h"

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

// The list starts with one empty name, so an empty path gives one empty name and a trailing "/"
// gives an empty last name; "a\/b/c" gives "a/b" and "c".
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

// Splitting and rejoining each name escapes a lone backslash: "a\b/c" becomes "a\\b/c".
std::string NormalFolderPath(const std::string& path) {
  const std::vector<std::string> names = SplitFolderPath(path);
  std::string normal = JoinFolderPath("", names.front());
  for (std::size_t i = 1; i < names.size(); ++i) {
    normal += kFolderPathSeparator + JoinFolderPath("", names[i]);
  }
  return normal;
}

std::vector<std::string> ListedFolderNames(const std::vector<std::string>& names) {
  std::vector<std::string> listed;
  listed.reserve(names.size());
  const auto in = [](const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& other) { return NamesEqual(other, name); });
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    std::string shown = name;
    if (in(listed, shown)) {
      // Its number among the folders of that name, so that many of one name cost no search; a
      // folder of its own named "Kontakte [2]" keeps that name and the second "Kontakte" moves on.
      const auto before = names.begin() + static_cast<std::ptrdiff_t>(i);
      // n is one more than the count of equal names before this one, so the second "Kontakte"
      // starts at 2; the loop then skips any candidate already listed or held by a sibling as its
      // own name.
      auto n = 1 + std::count_if(names.begin(), before,
                                 [&](const std::string& other) { return NamesEqual(other, name); });
      do {
        shown = name + " [" + std::to_string(n++) + "]";
      } while (in(listed, shown) || in(names, shown));
    }
    listed.push_back(std::move(shown));
  }
  return listed;
}

}  // namespace ravlen
