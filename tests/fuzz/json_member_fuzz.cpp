// Fuzzes the member lookup with arbitrary bytes and checks it against a full JSON reader:
// never a crash or a read past the end, never a member from text that is not JSON, and always
// the member that the reader sees.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "zelmo/json_text.h"

namespace {

// Bytes the reader judges differently: it checks UTF-8, which the lookup leaves alone, and it
// takes a NUL byte for the end of the input, where the lookup sees a stray byte.
bool HasReaderOnlyBytes(std::string_view text) {
  for (const char c : text) {
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80)
      return true;
  }
  return false;
}

void Check(bool condition) {
  if (!condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  // The reader unescapes member names, which the lookup compares escaped.
  bool comparable = !HasReaderOnlyBytes(json) && json.find('\\') == std::string_view::npos;
  bool valid = false;
  nlohmann::json parsed;
  if (comparable) {
    try {
      parsed = nlohmann::json::parse(json);
      valid = true;
    } catch (const nlohmann::json::parse_error&) {
    } catch (const nlohmann::json::out_of_range&) {
      // Valid JSON with a number beyond a double: the reader refuses it, the lookup need not.
      comparable = false;
    }
  }

  for (const std::string_view key : {"result", "status", "a", "id", ""}) {
    const std::string value = ravlen::JsonMemberText(json, key);
    // The answer is the key or a piece of the text.
    Check(value == key || json.find(value) != std::string_view::npos);
    if (!comparable)
      continue;
    if (!valid || !parsed.is_object()) {
      Check(value == key);
      continue;
    }
    const std::string name(key);
    if (!parsed.contains(name)) {
      Check(value == key);
      continue;
    }
    // The reader keeps the last of duplicate members, the lookup the first.
    if (json.find("\"" + name + "\"") != json.rfind("\"" + name + "\""))
      continue;
    const auto& member = parsed[name];
    if (member.is_string()) {
      Check(value == member.get<std::string>());
    } else {
      Check(nlohmann::json::parse(value, nullptr, false) == member);
    }
  }
  return 0;
}
