#include "zelmo/secret_spellings.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ravlen {
namespace {

constexpr std::string_view kHidden = "***";

// The text with JSON's escapes decoded, and for each decoded byte the range of the text that
// spelled it. Anything that is no valid escape stands for itself.
struct TDecoded {
  std::string bytes;
  std::vector<std::pair<size_t, size_t>> from;  // [begin, end) in the text, per byte

  void Add(std::string_view spelled, size_t begin, size_t end) {
    for (const char c : spelled) {
      bytes += c;
      from.emplace_back(begin, end);
    }
  }
};

std::optional<unsigned> Hex4(std::string_view text, size_t at) {
  if (at + 4 > text.size()) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    const unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                           : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                  : 16u;
    if (digit == 16) {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

std::string Utf8(unsigned codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += char(codePoint);
  } else if (codePoint < 0x800) {
    out += char(0xC0 | (codePoint >> 6));
    out += char(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += char(0xE0 | (codePoint >> 12));
    out += char(0x80 | ((codePoint >> 6) & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  } else {
    out += char(0xF0 | (codePoint >> 18));
    out += char(0x80 | ((codePoint >> 12) & 0x3F));
    out += char(0x80 | ((codePoint >> 6) & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  }
  return out;
}

TDecoded Decode(std::string_view text) {
  TDecoded decoded;
  decoded.bytes.reserve(text.size());
  decoded.from.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      decoded.Add(text.substr(i, 1), i, i + 1);
      ++i;
      continue;
    }
    const char c = text[i + 1];
    const std::string_view simple = "\"\\/bfnrt";
    const std::string_view meant = "\"\\/\b\f\n\r\t";
    if (const size_t k = simple.find(c); k != std::string_view::npos) {
      decoded.Add(meant.substr(k, 1), i, i + 2);
      i += 2;
      continue;
    }
    const std::optional<unsigned> unit = c == 'u' ? Hex4(text, i + 2) : std::nullopt;
    if (!unit) {
      decoded.Add(text.substr(i, 1), i, i + 1);
      ++i;
      continue;
    }
    // A high surrogate followed by a low one is one character beyond the first plane.
    if (*unit >= 0xD800 && *unit <= 0xDBFF && text.substr(i + 6, 2) == "\\u") {
      if (const auto low = Hex4(text, i + 8); low && *low >= 0xDC00 && *low <= 0xDFFF) {
        decoded.Add(Utf8(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00)), i, i + 12);
        i += 12;
        continue;
      }
    }
    decoded.Add(Utf8(*unit), i, i + 6);
    i += 6;
  }
  return decoded;
}

}  // namespace

std::string HideSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  // The ranges of the text to hide: every plain occurrence, and every spelled one.
  std::vector<std::pair<size_t, size_t>> ranges;
  const TDecoded decoded = Decode(text);
  for (const std::string& secret : secrets) {
    if (secret.empty()) {
      continue;
    }
    for (size_t at = text.find(secret); at != std::string_view::npos;
         at = text.find(secret, at + 1)) {
      ranges.emplace_back(at, at + secret.size());
    }
    for (size_t at = decoded.bytes.find(secret); at != std::string::npos;
         at = decoded.bytes.find(secret, at + 1)) {
      ranges.emplace_back(decoded.from[at].first, decoded.from[at + secret.size() - 1].second);
    }
  }
  std::sort(ranges.begin(), ranges.end());
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (size_t r = 0; r < ranges.size();) {
    size_t begin = ranges[r].first;
    size_t end = ranges[r].second;
    // Overlapping and touching occurrences become one "***".
    for (++r; r < ranges.size() && ranges[r].first <= end; ++r) {
      end = std::max(end, ranges[r].second);
    }
    out.append(text.substr(done, begin - done));
    out += kHidden;
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace ravlen
