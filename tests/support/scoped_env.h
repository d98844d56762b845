#pragma once

// An environment variable set or removed for one scope.

#include <optional>
#include <string>

namespace ravlen::test {

// Sets (a value) or removes (nullopt) an environment variable, in UTF-8, for one scope, then
// puts the old state back. On Windows through the UTF-16 environment, which the Windows API
// reads as well.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

#ifdef _WIN32
// UTF-8 to UTF-16 and back, for the Windows API.
std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);
#endif

}  // namespace ravlen::test
