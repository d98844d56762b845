/*
 * Finds the connection dialog's starting server and user by reading three layers (machine, user,
 * last used) from the registry on Windows or from "key = value" files elsewhere, then merging them
 * field by field. ReadLayers is the one reader; ReadServerSettings passes on the first layer's
 * failure, while LoadServerDefaults drops a failing layer and merges the rest. ParseServerSettings
 * and FormatServerSettings read and write the file text, and RememberServerSettings writes all
 * four fields of what was used as the last-used layer. The password is not among the fields
 * anywhere here.
 */
#include "core/server_defaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "base/utf8_win.h"
#endif

namespace ravlen {
namespace {

// Blanks, tabs and carriage returns are cut from both ends, so CRLF files read like LF ones: "
// host \r" gives "host", and an all-blank line gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool ValidScheme(std::string_view scheme) {
  return scheme == "https://" || scheme == "http://";
}

// Only fields the layer sets overwrite: with host "a" from the machine, none from the user and "b"
// last used, the merged host is "b".
void Apply(ServerDefaults& into, const ServerSettings& layer) {
  if (layer.scheme)
    into.scheme = *layer.scheme;
  if (layer.host)
    into.host = *layer.host;
  if (layer.path)
    into.path = *layer.path;
  if (layer.user)
    into.user = *layer.user;
}

// Every field is set, so the last-used layer written from it stores all four values, empty ones
// included.
ServerSettings AsLayer(const ServerDefaults& used) {
  return {used.scheme, used.host, used.path, used.user};
}

#ifdef _WIN32
// One table of registry value names and the ServerSettings fields they fill, used both for reading
// and for writing, so the two stay in step.
constexpr std::array<std::pair<const wchar_t*, std::optional<std::string> ServerSettings::*>, 4>
    kValueNames{{{L"Scheme", &ServerSettings::scheme},
                 {L"Host", &ServerSettings::host},
                 {L"Path", &ServerSettings::path},
                 {L"User", &ServerSettings::user}}};

// Only for messages; a root other than HKEY_LOCAL_MACHINE is labelled HKCU, which covers the two
// roots the callers pass.
std::string KeyName(HKEY root, const std::wstring& key) {
  return std::string(root == HKEY_LOCAL_MACHINE ? "HKLM\\" : "HKCU\\") + WideToUtf8(key);
}

Result<ServerSettings> ReadKey(HKEY root, const std::wstring& key) {
  ServerSettings layer;
  HKEY handle = nullptr;
  const LSTATUS opened = RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle);
  // A key that does not exist is an empty layer, not a failure.
  if (opened == ERROR_FILE_NOT_FOUND) {
    return layer;
  }
  if (opened != ERROR_SUCCESS) {
    return Fail(ErrorKind::File, "The settings in " + KeyName(root, key) +
                                     " cannot be read (error " + std::to_string(opened) + ").");
  }
  for (const auto& [name, field] : kValueNames) {
    DWORD type = 0;
    DWORD bytes = 0;
    // The first query only asks for the size and type; a missing value or one that is not a string
    // leaves the field unset.
    if (RegQueryValueExW(handle, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
      continue;
    }
    // One extra wide character beyond the reported size leaves room for a terminator that the
    // stored value may lack.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &bytes) != ERROR_SUCCESS) {
      continue;
    }
    // Cuts at the first NUL within the bytes returned, so a stored terminator does not become part
    // of the text.
    value.resize(wcsnlen(value.c_str(), bytes / sizeof(wchar_t)));
    layer.*field = WideToUtf8(value);
  }
  RegCloseKey(handle);
  // Checked after the key is closed; a bad scheme fails the whole layer with the key's name.
  if (layer.scheme && !ValidScheme(*layer.scheme)) {
    return Fail(ErrorKind::Data, "The settings in " + KeyName(root, key) + ": the scheme \"" +
                                     *layer.scheme + "\" is neither \"https://\" nor \"http://\".");
  }
  return layer;
}
#else
// An unset variable and one set to empty both give "".
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

Result<ServerSettings> ReadFile(const std::string& path) {
  // An empty path (no HOME or XDG directory) and a file that does not exist both give an empty
  // layer.
  if (path.empty()) {
    return ServerSettings{};
  }
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return ServerSettings{};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Fail(ErrorKind::File, "The settings file \"" + path + "\" cannot be read.");
  }
  std::ostringstream text;
  text << in.rdbuf();
  Result<ServerSettings> parsed = ParseServerSettings(text.str());
  if (!parsed) {
    // Keeps the parser's failure kind and puts the file's path before its message.
    return Fail(parsed.kind(), "The settings file \"" + path + "\": " + parsed.text());
  }
  return parsed;
}
#endif

// Always in the order machine, user, last used, which MergeServerSettings and both readers depend
// on.
std::array<Result<ServerSettings>, 3> ReadLayers(const ServerSettingsPlaces& places) {
#ifdef _WIN32
  return {ReadKey(HKEY_LOCAL_MACHINE, places.machineKey),
          ReadKey(HKEY_CURRENT_USER, places.userKey),
          ReadKey(HKEY_CURRENT_USER, places.lastUsedKey)};
#else
  return {ReadFile(places.machineFile), ReadFile(places.userFile), ReadFile(places.lastUsedFile)};
#endif
}

}  // namespace

ServerDefaults DemoServerDefaults() {
  return {"https://", "127.0.0.1:8443", "index.php", "demo"};
}

ServerDefaults MergeServerSettings(const ServerSettings& machine, const ServerSettings& user,
                                   const ServerSettings& lastUsed) {
  ServerDefaults merged;
  Apply(merged, machine);
  Apply(merged, user);
  Apply(merged, lastUsed);
  return merged;
}

// Lines are counted before skipping, so a failure names the file's own line number; blank and
// comment lines count too.
Result<ServerSettings> ParseServerSettings(std::string_view text) {
  ServerSettings layer;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    // "#" starts a comment only as the first non-blank character; "host = a # b" gives the host "a
    // # b".
    if (line.empty() || line.front() == '#') {
      continue;
    }
    // The first "=" splits the line, so "user = a=b" gives the user "a=b".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      return Fail(ErrorKind::Data, "line " + std::to_string(number) +
                                       " is not \"key = value\": " + std::string(line));
    }
    const std::string_view key = Trim(line.substr(0, equals));
    std::string value(Trim(line.substr(equals + 1)));
    // Only the scheme is checked here; host, path and user are taken as written, and an unknown
    // key is passed over.
    if (key == "scheme") {
      if (!ValidScheme(value)) {
        return Fail(ErrorKind::Data, "line " + std::to_string(number) + ": the scheme \"" + value +
                                         "\" is neither \"https://\" nor \"http://\"");
      }
      layer.scheme = std::move(value);
    } else if (key == "host") {
      layer.host = std::move(value);
    } else if (key == "path") {
      layer.path = std::move(value);
    } else if (key == "user") {
      layer.user = std::move(value);
    }
  }
  return layer;
}

// Writes the fields in a fixed order, one "key = value" line each, leaving out unset ones.
std::string FormatServerSettings(const ServerSettings& settings) {
  std::string text;
  const auto line = [&](const char* key, const std::optional<std::string>& value) {
    if (value) {
      text += std::string(key) + " = " + *value + "\n";
    }
  };
  line("scheme", settings.scheme);
  line("host", settings.host);
  line("path", settings.path);
  line("user", settings.user);
  return text;
}

// On Windows the registry keys come from ServerSettingsPlaces's member initialisers and nothing is
// set here.
ServerSettingsPlaces StandardServerSettingsPlaces() {
  ServerSettingsPlaces places;
#ifndef _WIN32
  places.machineFile = "/etc/ravlen/ravlen.conf";
  const std::string home = Environment("HOME");
  std::string config = Environment("XDG_CONFIG_HOME");
  // With neither XDG_CONFIG_HOME nor HOME set, userFile stays empty, and that layer then reads as
  // empty.
  if (config.empty() && !home.empty()) {
    config = home + "/.config";
  }
  std::string state = Environment("XDG_STATE_HOME");
  if (state.empty() && !home.empty()) {
    state = home + "/.local/state";
  }
  if (!config.empty()) {
    places.userFile = config + "/ravlen/ravlen.conf";
  }
  if (!state.empty()) {
    places.lastUsedFile = state + "/ravlen/last-connection.conf";
  }
#endif
  return places;
}

// Returns the failure of the first layer, in order machine, user, last used, that cannot be read.
Result<std::array<ServerSettings, 3>> ReadServerSettings(const ServerSettingsPlaces& places) {
  const std::array<Result<ServerSettings>, 3> read = ReadLayers(places);
  std::array<ServerSettings, 3> layers;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (!read[i]) {
      return read[i].failure();
    }
    layers[i] = read[i].value();
  }
  return layers;
}

// A layer that fails stays a default, empty ServerSettings, so the other layers still decide the
// fields.
ServerDefaults LoadServerDefaults(const ServerSettingsPlaces& places) {
  const std::array<Result<ServerSettings>, 3> read = ReadLayers(places);
  std::array<ServerSettings, 3> layers;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i]) {
      layers[i] = read[i].value();
    }
  }
  return MergeServerSettings(layers[0], layers[1], layers[2]);
}

Status RememberServerSettings(const ServerSettingsPlaces& places, const ServerDefaults& used) {
  const ServerSettings layer = AsLayer(used);
#ifdef _WIN32
  HKEY handle = nullptr;
  const LSTATUS created = RegCreateKeyExW(HKEY_CURRENT_USER, places.lastUsedKey.c_str(), 0, nullptr,
                                          0, KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (created != ERROR_SUCCESS) {
    return Fail(ErrorKind::File, "The last connection cannot be remembered in " +
                                     KeyName(HKEY_CURRENT_USER, places.lastUsedKey) + " (error " +
                                     std::to_string(created) + ").");
  }
  LSTATUS status = ERROR_SUCCESS;
  // Every value is attempted even after one fails; the last failing code is the one reported.
  for (const auto& [name, field] : kValueNames) {
    const std::wstring value = Utf8ToWide(*(layer.*field));
    const LSTATUS set =
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (set != ERROR_SUCCESS) {
      status = set;
    }
  }
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS) {
    return Fail(ErrorKind::File, "The last connection is only partly remembered (error " +
                                     std::to_string(status) + ").");
  }
  return Ok();
#else
  // With no state directory known there is nowhere to write, unlike reading, where the same case
  // is an empty layer.
  if (places.lastUsedFile.empty()) {
    return Fail(ErrorKind::File, "There is no folder to remember the last connection in.");
  }
  const std::filesystem::path file(places.lastUsedFile);
  std::error_code error;
  // A failure here is not checked itself; it shows up as the write or rename below failing.
  std::filesystem::create_directories(file.parent_path(), error);
  // Written beside and renamed over, so a crash never leaves half a file.
  const std::filesystem::path partial = file.string() + ".new";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << "# The server and user Ravlen's window last connected with.\n"
        << FormatServerSettings(layer);
    // Flushing before the stream closes makes a failed write visible while the partial file can
    // still be reported.
    if (!out.flush()) {
      return Fail(ErrorKind::File, "\"" + partial.string() + "\" cannot be written.");
    }
  }
  // Replaces the last-used file in one step with the finished text.
  std::filesystem::rename(partial, file, error);
  if (error) {
    return Fail(ErrorKind::File, "\"" + file.string() + "\" cannot be written: " + error.message());
  }
  return Ok();
#endif
}

}  // namespace ravlen
