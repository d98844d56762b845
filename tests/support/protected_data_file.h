#pragma once

// A password-protected copy of an Outlook data file, for the tests of the password prompts: no
// protected sample file can be had, but an unprotected PST keeps the password's checksum (0) in
// its message store, so the copy gets the checksum of `password` there.

#include <filesystem>
#include <string>

namespace ravlen::test {

// Writes the copy of the Unicode PST `sample` to `copy`. Throws std::runtime_error when the
// sample has no such checksum to change (another format, or another encoding of its blocks).
void WriteProtectedCopy(const std::filesystem::path& sample, const std::filesystem::path& copy,
                        const std::string& password);

}  // namespace ravlen::test
