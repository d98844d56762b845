#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ravlen {

// Seconds from 1970-01-01 00:00:00 to a "yyyy-mm-dd hh:nn:ss" date and time, both taken as the
// same wall-clock time (no time zone). Bytes after the seconds are ignored. nullopt when the text
// does not have that form or names no real date or time.
std::optional<std::int64_t> SecondsSince1970(std::string_view text);

}  // namespace ravlen
