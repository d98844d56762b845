#pragma once

#include <string_view>

namespace ravlen {

// Names compared as Outlook compares them: letter case ignored (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters). Members, folders, stores and the namespace type are
// all found this way, whoever serves the object model.
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace ravlen
