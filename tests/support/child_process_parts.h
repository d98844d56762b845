#pragma once

// What the POSIX and the Windows runner of child_process.h share.

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/child_process.h"

namespace ravlen::test::process_parts {

// A fresh file name for what a run reads and writes, in a folder removed when the test program
// ends.
std::filesystem::path CapturePath(const std::string& name);

// The parent's variables with the options' changes.
std::map<std::string, std::string> ChildVariables(std::map<std::string, std::string> parent,
                                                  const ProcessOptions& options);

}  // namespace ravlen::test::process_parts
