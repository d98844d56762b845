#pragma once

#include <cstdint>
#include <string>

namespace ravlen {

// One task of a direct subfolder of the current root (index from 1) as its record line.
std::string ReadTaskItem(const std::string& folderName, std::int32_t index);

}  // namespace ravlen
