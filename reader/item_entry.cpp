#include "reader/item_entry.h"

#include <cstddef>
#include <vector>

namespace ravlen {

std::string LabelOf(std::string_view entry) {
  return std::string(entry.substr(0, entry.find('=')));
}

std::string ValueOf(std::string_view entry) {
  const std::size_t cut = entry.find('=');
  return cut == std::string_view::npos ? std::string() : std::string(entry.substr(cut + 1));
}

std::string MakeEntry(std::string_view label, std::string_view value) {
  std::string entry(label);
  entry += '=';
  entry += value;
  return entry;
}

bool IsRecordValue(std::string_view value) {
  return !value.empty() && value.front() == '"';
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty())
    return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

namespace {

// Where each top-level member of a body begins and ends (the end is the comma after it, or the
// end of the body), found by a scan that skips strings and nested objects and arrays.
struct MemberSpan {
  std::size_t begin, end;
};

std::vector<MemberSpan> TopLevelMembers(std::string_view body) {
  std::vector<MemberSpan> members;
  std::size_t begin = 0;
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 0) {
      members.push_back({begin, i});
      begin = i + 1;
    }
  }
  members.push_back({begin, body.size()});
  return members;
}

}  // namespace

std::string WithoutMember(std::string_view body, std::string_view key) {
  std::string quotedKey = "\"";
  quotedKey += key;
  quotedKey += "\":";
  const auto members = TopLevelMembers(body);
  for (std::size_t m = 0; m < members.size(); ++m) {
    const std::string_view member =
        body.substr(members[m].begin, members[m].end - members[m].begin);
    if (member.substr(0, quotedKey.size()) != quotedKey)
      continue;
    // Take the comma after the member with it, or for the last member the one before it.
    std::size_t from = members[m].begin;
    std::size_t to = members[m].end;
    if (m + 1 < members.size())
      to += 1;
    else if (m > 0)
      from -= 1;
    std::string rest(body);
    rest.erase(from, to - from);
    return rest;
  }
  return std::string(body);
}

}  // namespace ravlen
