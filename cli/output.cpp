/*
 * Makes text harmless on a terminal and in tab-separated columns, and turns lost output into a
 * CommandError. TerminalText walks the bytes: printable ASCII and well-formed UTF-8 pass, and
 * every other byte becomes \xHH. SequenceLength decides what counts as well formed. ColumnText
 * then escapes TAB and LF as well.
 */
#include "cli/output.h"

#include <cstdio>

#include "cli/command_error.h"

namespace ravlen::cli {
namespace {

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

// The length of the well-formed UTF-8 sequence of two or more bytes at text[i], or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, so they count as bad bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // For example, E0 80 80 fails here, because after E0 the second byte must be at least A0.
  if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      return 0;
    }
  }
  return length;
}

}  // namespace

void CheckWritten(std::ostream& out, const std::string& what) {
  // Flushing first lets a failed write of still-buffered bytes show in the stream's state.
  out.flush();
  if (!out) {
    throw CommandError("cannot write " + what, ErrorKind::File);
  }
}

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
        AppendEscape(out, "\\x%02X", c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::size_t length = SequenceLength(text, i);
    if (length == 0) {
      AppendEscape(out, "\\x%02X", c);
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      AppendEscape(out, "\\u%04X", static_cast<unsigned char>(text[i + 1]));  // C1: U+0080..9F
      i += 2;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string ColumnText(std::string_view text) {
  std::string out;
  // The escapes TerminalText wrote are kept as they are, so a text holding the characters \x09
  // comes out like one holding a TAB.
  for (const char c : TerminalText(text)) {
    if (c == '\t' || c == '\n') {
      AppendEscape(out, "\\x%02X", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace ravlen::cli
