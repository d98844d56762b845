#pragma once

// The form of one item list entry, shared by the reader that writes entries, the import run that
// reads them and the tests: "label=value", where the value is a record body (JSON members without
// the braces, first character a double quote), a picture's file path, or empty.

#include <string>
#include <string_view>

#include "zelmo/record_format.h"

namespace ravlen {

// Texts that stand in record bodies until the import run knows their values: the uploaded
// picture's file id and time (a contact's "jpegphoto"), and the uid of the series saved last
// (the "uid" and "recurid" of a changed occurrence).
inline constexpr std::string_view kPicturePlaceholderId = "%%ZELMO20_PID%%";
inline constexpr std::string_view kPicturePlaceholderTime = "%%ZELMO20_TIME%%";
inline constexpr std::string_view kSeriesUidPlaceholder = "%%ZELMO20_UID%%";

// What follows a contact's label in the label of its picture entry.
inline constexpr std::string_view kPictureLabelSuffix = "(Bild)";

// The text before the first "=", or the whole entry when it holds none.
std::string LabelOf(std::string_view entry);
// The text after the first "=", or empty when the entry holds none.
std::string ValueOf(std::string_view entry);
// label "=" value.
std::string MakeEntry(std::string_view label, std::string_view value);

// A value that is a record body rather than a picture's path.
bool IsRecordValue(std::string_view value);

// Every occurrence of `from` in `text` replaced by `to`, left to right, case-sensitively.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// The record body without its top-level member `key` and the comma that joined it to the others.
// A body without that member comes back unchanged.
std::string WithoutMember(std::string_view body, std::string_view key);

}  // namespace ravlen
