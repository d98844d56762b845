#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

// UTF-8 inside the program, UTF-16 at the Windows API.
namespace ravlen {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace ravlen

#endif  // _WIN32
