/*
 * Sets an environment variable for the life of one object and then puts its former state back. The
 * constructor reads the current value into old_ through Get before Set writes the new one. The
 * destructor hands old_ back to Set, so a variable that was absent at the start is removed again.
 * On Windows both helpers use the wide-character environment and convert with WideText and
 * Utf8Text; elsewhere they use getenv, setenv and unsetenv.
 */
#include "tests/support/scoped_env.h"

#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ravlen::test {

namespace {

std::optional<std::string> Get(const std::string& name) {
#ifdef _WIN32
  // The process environment, which _wputenv_s keeps in step with the C library's.
  const std::wstring wideName = WideText(name);
  // Called without a buffer, the function returns the size the value needs including its
  // terminating null, or 0 when the variable is absent.
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size > 0) {
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // The second call returns the length without the null, so the resize drops the terminator from
    // the text.
    value.resize(length);
    return Utf8Text(value);
  }
#else
  if (const char* value = ::getenv(name.c_str())) {
    return std::string(value);
  }
#endif
  return std::nullopt;
}

void Set(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable.
  _wputenv_s(WideText(name).c_str(), value ? WideText(*value).c_str() : L"");
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(const std::string& name, std::optional<std::string> value)
    : name_(name), old_(Get(name)) {
  // old_ is filled in the initializer list, before Set overwrites the variable; in the other order
  // the destructor would restore the new value.
  Set(name_, value);
}

ScopedEnv::~ScopedEnv() {
  Set(name_, old_);
}

#ifdef _WIN32
std::wstring WideText(const std::string& utf8) {
  // UTF-16 never needs more units than UTF-8 has bytes for the same text ("ä" is two bytes and one
  // unit), so the byte count is room enough. A failed conversion returns 0 and gives an empty
  // result.
  std::wstring wide(utf8.size(), L'\0');
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(size > 0 ? size : 0));
  return wide;
}

std::string Utf8Text(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}
#endif

}  // namespace ravlen::test
