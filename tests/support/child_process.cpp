/*
 * Holds the pieces that the child-process runners share, which do not depend on the platform.
 * CapturePath hands out file names that never repeat, all in one temporary folder. ChildVariables
 * builds a child's environment from the parent's, and Lines splits captured output at LF.
 */
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/child_process_parts.h"
#include "tests/support/temp_folder.h"

namespace ravlen::test {

namespace process_parts {

std::filesystem::path CapturePath(const std::string& name) {
  // Both statics start on the first call. The folder lives until the program ends, and the atomic
  // counter gives concurrent callers distinct names such as "stdout1" and "stderr2".
  static const TempFolder folder("ravlen-run");
  static std::atomic<int> counter = 0;
  return folder.Path() / (name + std::to_string(++counter));
}

std::map<std::string, std::string> ChildVariables(std::map<std::string, std::string> variables,
                                                  const ProcessOptions& options) {
  // Labels carry dates in the locale's short format; the C locale keeps them the same everywhere.
  variables["LC_ALL"] = "C";
  for (const auto& [name, value] : options.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  return variables;
}

}  // namespace process_parts

// For example, "a\nb\n" gives {"a","b"} and "a\n\n" gives {"a",""}; "" gives no lines; "a" gives
// {"a"} and fails the test.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the last line has no LF: " << text.substr(start);
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace ravlen::test
