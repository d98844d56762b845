/*
 * Compares UTF-8 names code point by code point after folding capitals to small letters by fixed
 * ranges. A malformed byte decodes to a value above every code point, so it matches only the same
 * byte.
 */
#include "sources/automation/names.h"

#include <cstddef>
#include <cstdint>

namespace ravlen {

namespace {

std::uint32_t Fold(std::uint32_t c) {
  // Capitals lying 0x20 below their small letters: ASCII, Latin-1 except 0xD7, Greek, and the main
  // Cyrillic block.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F)) {
    return c + 0x20;
  }
  if (c >= 0x400 && c <= 0x40F) {
    return c + 0x50;
  }
  // Latin Extended-A pairs with the capital on the even point; setting the low bit maps both to
  // the small letter, e.g. 0x100 and 0x101 to 0x101.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return c | 1;
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    return (c & 1) ? c + 1 : c;
  }
  if (c == 0x178) {
    return 0xFF;
  }
  return c;
}

// The next code point of UTF-8 text; a byte that starts no valid sequence stands for itself
// (offset so that it equals no real code point).
std::uint32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char first = byte(i);
  int length = first < 0x80         ? 1
               : (first >> 5) == 6  ? 2
               : (first >> 4) == 14 ? 3
               : (first >> 3) == 30 ? 4
                                    : 0;
  if (length == 1) {
    ++i;
    return first;
  }
  if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
    ++i;
    return 0x110000 + first;
  }
  // Keeps the payload bits of the lead byte, e.g. C3 A9: (0xC3 & 0x1F) << 6 | 0x29 gives 0xE9.
  std::uint32_t c = first & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0x110000 + first;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return c;
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t k = 0;
  while (i < a.size() && k < b.size()) {
    if (Fold(NextCodePoint(a, i)) != Fold(NextCodePoint(b, k))) {
      return false;
    }
  }
  // A name that is only a prefix of the other is unequal.
  return i == a.size() && k == b.size();
}

}  // namespace ravlen
