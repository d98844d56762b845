#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json.h"

namespace zelmo_standin {

// "yyyy-mm-dd hh:nn:ss" exactly, with a real calendar date and a 24-hour time.
bool IsDateTimeText(std::string_view text);

// Each check returns what is wrong with a record, or the empty text when it may be stored.
// They look at shape only; containers, duplicates and series are the server's business.
std::string CheckContactRecord(const Json& record);
std::string CheckEventRecord(const Json& record);
std::string CheckRecurExceptionRecord(const Json& record);
std::string CheckTaskRecord(const Json& record);

// The "id" of the record's "container_id" object; call after a successful check.
std::string ContainerIdOf(const Json& record);

// The temporary file a picture address names: the value of its "id" query parameter.
std::optional<std::string> TempFileIdOf(std::string_view pictureAddress);

// What the duplicate check compares, and how the duplicate is named in the refusal.
std::string ContactDuplicateKey(const Json& record);
std::string ContactDisplayName(const Json& record);

}  // namespace zelmo_standin
