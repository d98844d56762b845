#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ravlen {

// Where the password of a protected Outlook data file comes from: asked with the file's path,
// it gives the password, or std::nullopt when there is none to be had.
using PasswordSource = std::function<std::optional<std::string>(const std::string& path)>;

}  // namespace ravlen
