#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/ole_date.h"

// The text forms that a mailbox file uses for values that JSON lacks.
namespace ravlen::mailbox {

// "yyyy-mm-dd hh:nn:ss", optionally followed by ".zzz"; std::nullopt for anything else.
std::optional<OleDate> ParseMailboxDate(std::string_view text);

// Standard base64 with "=" padding; line breaks and blanks are skipped. std::nullopt for text
// that is not base64.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace ravlen::mailbox
