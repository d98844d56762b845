#pragma once

#include <algorithm>
#include <string_view>

namespace ravlen {

// Compares ASCII letters without regard to case, as COM compares ProgIDs and the words of a
// truth value; other bytes (UTF-8 included) must match exactly.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace ravlen
