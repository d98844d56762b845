#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zelmo_standin {

// Member order matters to our clients (they scan compact JSON text), so it is kept as received.
using Json = nlohmann::ordered_json;

// Compact JSON; bytes that are not UTF-8 become U+FFFD instead of failing the answer.
inline std::string Compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zelmo_standin
