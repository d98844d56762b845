/*
 * Converts between the text lines of the item list ("label=value") and typed ItemEntry values for
 * the tests. LabelOf and ValueOf cut a line at its first "=", and EntryOf picks the entry's kind
 * from the shape of the value. BodyOf turns record text into a RecordBody, replacing placeholders
 * with slots and enclosing the picture member in a picture group. LinesOf and TextOf go the other
 * way through FormatEntry, and SplitLines breaks printed output back into lines.
 */
#include "tests/support/item_text.h"

#include <array>
#include <cstddef>
#include <utility>

namespace ravlen {

void PrintTo(const ItemEntry& entry, std::ostream* os) {
  *os << FormatEntry(entry);
}

}  // namespace ravlen

namespace ravlen::test {

std::string LabelOf(std::string_view line) {
  // With no "=", find gives npos and substr then takes the whole line.
  return std::string(line.substr(0, line.find('=')));
}

std::string ValueOf(std::string_view line) {
  const std::size_t cut = line.find('=');
  return cut == std::string_view::npos ? std::string() : std::string(line.substr(cut + 1));
}

std::string MakeEntry(std::string_view label, std::string_view value) {
  std::string line(label);
  line += '=';
  line += value;
  return line;
}

std::string LabelOf(const ItemEntry& entry) {
  return entry.name;
}

std::string ValueOf(const ItemEntry& entry) {
  return entry.Value();
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break and a lone CR or LF as one each, so "a\r\n\nb" gives "a", "", "b".
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  // Only a last line without a break is added here; after a final break start equals the size and
  // nothing is added.
  if (start < text.size()) {
    lines.emplace_back(text.substr(start));
  }
  return lines;
}

namespace {

// Appends text with its placeholders as slots.
void AppendWithSlots(RecordBody& body, std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, RecordSlot>, 3> kSlots = {{
      {kPicturePlaceholderId, RecordSlot::PictureId},
      {kPicturePlaceholderTime, RecordSlot::PictureTime},
      {kSeriesUidPlaceholder, RecordSlot::SeriesUid},
  }};
  // Each turn finds the earliest of the three placeholders, appends the plain text before it and
  // then its slot, and continues behind the placeholder; on a tie the first in kSlots wins,
  // because the comparison is strict.
  while (!text.empty()) {
    std::size_t at = std::string_view::npos;
    const std::pair<std::string_view, RecordSlot>* found = nullptr;
    for (const auto& slot : kSlots) {
      const std::size_t where = text.find(slot.first);
      // A missing placeholder gives npos, which is never below the starting npos, so it is never
      // chosen.
      if (where < at) {
        at = where;
        found = &slot;
      }
    }
    if (!found) {
      body.Append(text);
      return;
    }
    body.Append(text.substr(0, at));
    body.Append(found->second);
    text.remove_prefix(at + found->first.size());
  }
}

}  // namespace

RecordBody BodyOf(std::string_view text) {
  RecordBody body;
  const std::string member = "\"" + std::string(kPictureMember) + "\":\"";
  std::size_t begin = text.find(member);
  // Only a match at the start of the text or directly after a comma counts, so the same characters
  // inside another member's string value are skipped.
  while (begin != std::string_view::npos && begin > 0 && text[begin - 1] != ',') {
    begin = text.find(member, begin + 1);
  }
  // The group runs from the member's opening quote through the closing quote and comma (end + 2);
  // without a following "\"," the whole text is appended plain, with no group.
  const std::size_t end =
      begin == std::string_view::npos ? begin : text.find("\",", begin + member.size());
  if (end == std::string_view::npos) {
    AppendWithSlots(body, text);
    return body;
  }
  AppendWithSlots(body, text.substr(0, begin));
  body.BeginPictureGroup();
  AppendWithSlots(body, text.substr(begin, end + 2 - begin));
  body.EndPictureGroup();
  AppendWithSlots(body, text.substr(end + 2));
  return body;
}

ItemEntry EntryOf(std::string_view line, ItemKind recordKind) {
  ItemEntry entry;
  entry.name = LabelOf(line);
  const std::string value = ValueOf(line);
  // An empty value, or a line without "=", keeps the default kind and carries only the name.
  if (value.empty()) {
    return entry;
  }
  // Record values are JSON members and start with a quote, so any other value is taken as a
  // picture path.
  if (value.front() != '"') {
    entry.kind = ItemKind::Picture;
    entry.picturePath = value;
    return entry;
  }
  entry.record = BodyOf(value);
  entry.kind = entry.record.Has(RecordSlot::SeriesUid) ? ItemKind::ChangedOccurrence : recordKind;
  return entry;
}

TItemList EntriesOf(std::initializer_list<std::string> lines, ItemKind recordKind) {
  return EntriesOf(std::vector<std::string>(lines), recordKind);
}

TItemList EntriesOf(const std::vector<std::string>& lines, ItemKind recordKind) {
  TItemList entries;
  entries.reserve(lines.size());
  for (const std::string& line : lines) {
    entries.push_back(EntryOf(line, recordKind));
  }
  return entries;
}

std::vector<std::string> LinesOf(const TItemList& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const ItemEntry& entry : entries) {
    lines.push_back(FormatEntry(entry));
  }
  return lines;
}

std::string TextOf(const TItemList& entries) {
  std::string text;
  for (const ItemEntry& entry : entries) {
    // The separator goes before every entry but the first, found by address, so the text has no
    // trailing CR LF and an empty list gives an empty text.
    if (&entry != &entries.front()) {
      text += "\r\n";
    }
    text += FormatEntry(entry);
  }
  return text;
}

}  // namespace ravlen::test
