#pragma once

// A folder's path below its store's root: the names from the top down, joined by "/". A "/"
// inside a name is written "\/" and a backslash "\\", so every path names one folder and a
// path of a top-level folder is its plain name (unless that holds one of the two characters).
//
// Two folders of one parent may share a name, or differ only in letter case (Outlook compares
// names without regard to case). The first of them keeps its name; each later one is listed with
// its number among them in brackets ("Kontakte [2]"), so that a path still names one folder.

#include <string>
#include <vector>

namespace ravlen {

inline constexpr char kFolderPathSeparator = '/';

// The path of the folder `name` inside the folder at `parentPath` (empty: the root).
std::string JoinFolderPath(const std::string& parentPath, const std::string& name);

// The names along a path. A backslash that is followed by neither "/" nor "\" stands for
// itself, so that a name typed without escaping its backslash is still found.
std::vector<std::string> SplitFolderPath(const std::string& path);

// The path as JoinFolderPath writes it: what a user typed, in the form the folder list shows.
std::string NormalFolderPath(const std::string& path);

// The names under which the folders of one parent are listed, in their order: each name as it
// is, where no folder before it has that name (in any letter case), else with the first " [n]"
// (n from 2) that names no folder of the parent, neither as listed nor by its own name.
std::vector<std::string> ListedFolderNames(const std::vector<std::string>& names);

}  // namespace ravlen
