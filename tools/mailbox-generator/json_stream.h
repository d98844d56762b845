#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace ravlen::generator {

// Writes JSON straight to a stream, so that a mailbox of a hundred thousand items never has to
// be held in memory. Objects are written one member per call; commas are placed by the writer.
class JsonStream {
 public:
  explicit JsonStream(std::ostream& out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next member; must be followed by exactly one value.
  void Key(std::string_view key);

  void String(std::string_view text);
  void Int(std::int64_t value);
  void Bool(bool value);
  // An automation date as the mailbox file writes it: {"$date": "yyyy-mm-dd hh:nn:ss"}.
  void Date(std::string_view text);

  // Starts the next value on a new line, after its comma: one item per line keeps large files
  // readable with line-based tools.
  void BreakLine() { breakLine_ = true; }

  // Shorthands for a member with its value.
  void Member(std::string_view key, std::string_view text) { Key(key), String(text); }
  void Member(std::string_view key, const char* text) { Key(key), String(text); }
  void Member(std::string_view key, std::int64_t value) { Key(key), Int(value); }
  void Member(std::string_view key, int value) { Key(key), Int(value); }
  void Member(std::string_view key, bool value) { Key(key), Bool(value); }
  void DateMember(std::string_view key, std::string_view text) { Key(key), Date(text); }

 private:
  void BeforeValue();
  void WriteQuoted(std::string_view text);

  std::ostream& out_;
  // One entry per open object or array: whether it has had an element yet.
  std::vector<bool> hasElement_;
  bool afterKey_ = false;
  bool breakLine_ = false;
};

}  // namespace ravlen::generator
