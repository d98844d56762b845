#pragma once

// What the program learns from the system it runs on: paths in UTF-8, the temporary folder, the
// environment, its own folder and the folder of what it keeps between runs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ravlen {

// A path held as UTF-8 text, as the program holds every path. On Windows a plain string would be
// read in the ANSI code page, which cannot hold every name.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The user's temporary folder, ending with the path separator.
std::string TempFolderPath();

// A variable of the process environment in UTF-8 (read in Unicode on Windows, whose narrow
// environment cannot hold every path); nullopt when it is not set. For the front ends, which read
// the environment once and pass what they found on.
std::optional<std::string> EnvironmentText(const char* name);

// The folder of the running program (UTF-8), or empty when it cannot be told.
std::string ProgramDirectory();

// The folder where Ravlen keeps what it remembers between runs, with the path separator at
// its end: $XDG_STATE_HOME/ravlen/ (an absolute XDG_STATE_HOME only), else
// $HOME/.local/state/ravlen/ on POSIX; %LOCALAPPDATA%\Ravlen\ on Windows. nullopt when the
// environment names no such folder. Nothing is created here.
std::optional<std::string> UserStateFolder();

}  // namespace ravlen
