#pragma once

// The item list as text, for the tests: the lines that `ravlen-cli read` prints ("label=value")
// taken apart, and typed entries made from such lines.

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "reader/item_entry.h"
#include "reader/outlook.h"

namespace ravlen {

// Test failures show an entry as its line.
void PrintTo(const ItemEntry& entry, std::ostream* os);

}  // namespace ravlen

namespace ravlen::test {

// The text before the first "=", or the whole line when it holds none.
std::string LabelOf(std::string_view line);
// The text after the first "=", or empty when the line holds none.
std::string ValueOf(std::string_view line);
// label "=" value.
std::string MakeEntry(std::string_view label, std::string_view value);

std::string LabelOf(const ItemEntry& entry);
// The picture's path or the record with its placeholders.
std::string ValueOf(const ItemEntry& entry);

// Splits a text at CR LF, LF and CR into lines: empty lines inside are kept, a final line break
// adds nothing, an empty text gives none.
std::vector<std::string> SplitLines(std::string_view text);

// A record body from text in which the placeholders stand for their slots; a "jpegphoto" member
// (with the comma behind it) becomes the picture group.
RecordBody BodyOf(std::string_view text);

// The typed entry of a line: an empty value gives an empty entry, a value that is no record a
// picture, a record with the series uid a changed occurrence, any other record `recordKind`.
ItemEntry EntryOf(std::string_view line, ItemKind recordKind = ItemKind::Event);
TItemList EntriesOf(std::initializer_list<std::string> lines,
                    ItemKind recordKind = ItemKind::Event);
TItemList EntriesOf(const std::vector<std::string>& lines, ItemKind recordKind = ItemKind::Event);

// The entries as `ravlen-cli read` prints them, one line each.
std::vector<std::string> LinesOf(const TItemList& entries);
// The lines joined by CR LF.
std::string TextOf(const TItemList& entries);

}  // namespace ravlen::test
