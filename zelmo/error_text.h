#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The texts that a failed call shows for answers the client could not use: readable however long
// or strange the answer is.
namespace ravlen {

// At most `limit` bytes of text, never cut inside a UTF-8 character, and whether it was cut.
std::string_view StartOf(std::string_view text, std::size_t limit, bool& cut);

// An answer is shown in an error text up to this size: a JSON-RPC error answer fits whole, while
// a page of any size stays readable.
inline constexpr std::size_t kLongestAnswerText = 8 * 1024;

// At most kLongestAnswerText bytes of an answer's text, followed by "... (cut; the answer has N
// bytes)" (N = totalBytes) when they are not all of it or when the text was cut before already.
std::string AnswerExcerpt(std::string_view text, std::size_t totalBytes, bool cutBefore = false);

// "ERROR: The server answered with HTTP status 502 (Bad Gateway)", followed by the start of the
// page's text, its tags and runs of white space left out.
std::string StatusError(long status, std::string_view page);

}  // namespace ravlen
