#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ravlen {

// `text` with every occurrence of each secret replaced by "***": as it stands, and in any JSON
// spelling that a server's writer may echo it in (escaped slashes, \uXXXX for any character,
// surrogate pairs, upper- or lower-case hex, mixed with plain characters). Empty secrets are
// skipped.
std::string HideSecrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace ravlen
