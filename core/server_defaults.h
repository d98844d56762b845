#pragma once

// The server and user the connection dialog starts with. Nothing is built in: an administrator
// presets them for the machine, a user for himself, and the window remembers what was last used.
// Later layers win, field by field: machine, then user, then last used.
//
//   Windows: HKLM\Software\Ravlen, then HKCU\Software\Ravlen, then HKCU\Software\Ravlen\Zuletzt
//            (string values Scheme, Host, Path, User).
//   Linux:   /etc/ravlen/ravlen.conf, then $XDG_CONFIG_HOME/ravlen/ravlen.conf (default
//            ~/.config), then $XDG_STATE_HOME/ravlen/last-connection.conf (default
//            ~/.local/state); lines "key = value" with the keys scheme, host, path, user, and
//            "#" comments.
//
// A password is never read from or written to any of them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ravlen {

// One layer: what it sets; a field it leaves out comes from the layer below.
struct ServerSettings {
  std::optional<std::string> scheme;  // "https://" or "http://"
  std::optional<std::string> host;    // host and optional port
  std::optional<std::string> path;    // e.g. "index.php"
  std::optional<std::string> user;

  bool operator==(const ServerSettings&) const = default;
};

// What the dialog shows: every field filled (empty host and user when nobody set them).
struct ServerDefaults {
  std::string scheme = "https://";
  std::string host;
  std::string path = "index.php";
  std::string user;

  bool operator==(const ServerDefaults&) const = default;
};

// The values of the stand-in server that scripts/demo starts, for --demo only.
ServerDefaults DemoServerDefaults();
inline constexpr const char* kDemoPassword = "demo";

// Layers applied in order (machine, user, last used): a later one's fields win.
ServerDefaults MergeServerSettings(const ServerSettings& machine, const ServerSettings& user,
                                   const ServerSettings& lastUsed);

// A settings file's text: "key = value" lines, blanks around both ignored, "#" starts a
// comment line, empty lines skipped. Unknown keys are skipped, so a newer file still reads; a
// line without "=" or a scheme other than http:// or https:// is a Data failure naming the line.
Result<ServerSettings> ParseServerSettings(std::string_view text);
// The text ParseServerSettings reads back; fields not set are left out.
std::string FormatServerSettings(const ServerSettings& settings);

// Where the three layers live. The program uses StandardServerSettingsPlaces(); tests point
// them elsewhere.
struct ServerSettingsPlaces {
#ifdef _WIN32
  // Registry keys below HKEY_LOCAL_MACHINE (machine) and HKEY_CURRENT_USER (user, last used).
  std::wstring machineKey = L"Software\\Ravlen";
  std::wstring userKey = L"Software\\Ravlen";
  std::wstring lastUsedKey = L"Software\\Ravlen\\Zuletzt";
#else
  std::string machineFile;
  std::string userFile;
  std::string lastUsedFile;
#endif
};

ServerSettingsPlaces StandardServerSettingsPlaces();

// The three layers as stored. A layer that is missing is empty; one that cannot be read is a
// failure saying where.
Result<std::array<ServerSettings, 3>> ReadServerSettings(const ServerSettingsPlaces& places);
// The merged defaults; a layer that cannot be read is left out (the dialog still opens).
ServerDefaults LoadServerDefaults(const ServerSettingsPlaces& places);
// Remembers what the user connected with (never a password) as the last-used layer.
Status RememberServerSettings(const ServerSettingsPlaces& places, const ServerDefaults& used);

}  // namespace ravlen
