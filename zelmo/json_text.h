#pragma once

#include <string>
#include <string_view>

namespace ravlen {

// The raw text of member `key` of the outermost object of `json`: a string value without its
// quotes but with its escape sequences as they are, any other value as written. Gives `key`
// itself when the member is missing or when `json` is not one well-formed JSON object
// (whitespace around it is allowed). Keys are compared in their escaped form, byte for byte.
std::string JsonMemberText(std::string_view json, std::string_view key);

// `text` as the content of a JSON string: quote, backslash and control bytes escaped, every
// other byte (UTF-8 sequences too) kept as it is.
std::string JsonEscape(std::string_view text);

}  // namespace ravlen
