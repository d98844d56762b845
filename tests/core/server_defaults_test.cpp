// The connection dialog's first values: machine, user and last-used settings, each read from
// where the platform keeps it (files on Linux, the registry on Windows), later layers winning.
#include "core/server_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ravlen {
namespace {

// The layers in a place of the test's own, removed afterwards.
class SettingsStore {
 public:
  SettingsStore() {
    const std::string tag = std::to_string(std::random_device{}());
#ifdef _WIN32
    const std::wstring base = L"Software\\RavlenTest" + std::wstring(tag.begin(), tag.end());
    base_ = base;
    places_.machineKey = base + L"\\Machine";
    places_.userKey = base + L"\\User";
    places_.lastUsedKey = base + L"\\User\\Zuletzt";
#else
    dir_ = std::filesystem::temp_directory_path() / ("ravlen-settings-" + tag);
    places_.machineFile = (dir_ / "etc/ravlen.conf").string();
    places_.userFile = (dir_ / "config/ravlen/ravlen.conf").string();
    places_.lastUsedFile = (dir_ / "state/ravlen/last-connection.conf").string();
#endif
  }
  ~SettingsStore() {
#ifdef _WIN32
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, base_.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
#else
    std::filesystem::remove_all(dir_);
#endif
  }

  const ServerSettingsPlaces& places() const {
    return places_;
  }

  // Writes a layer (0 machine, 1 user, 2 last used) as an administrator or the user would.
  void Write(int layer, const ServerSettings& settings) {
#ifdef _WIN32
    const std::wstring& key = layer == 0   ? places_.machineKey
                              : layer == 1 ? places_.userKey
                                           : places_.lastUsedKey;
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(layer == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.c_str(), 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    const auto set = [&](const wchar_t* name, const std::optional<std::string>& value) {
      if (value) {
        const std::wstring wide(value->begin(), value->end());
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                       static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
      }
    };
    set(L"Scheme", settings.scheme);
    set(L"Host", settings.host);
    set(L"Path", settings.path);
    set(L"User", settings.user);
    RegCloseKey(handle);
#else
    const std::string& file = layer == 0   ? places_.machineFile
                              : layer == 1 ? places_.userFile
                                           : places_.lastUsedFile;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "# written by the test\n" << FormatServerSettings(settings);
#endif
  }

 private:
  ServerSettingsPlaces places_;
#ifdef _WIN32
  std::wstring base_;
#else
  std::filesystem::path dir_;
#endif
};

struct OrderCase {
  const char* name;
  ServerSettings machine, user, lastUsed;
  ServerDefaults expected;
};

TEST(ServerDefaults, MachineThenUserThenLastUsedWinFieldByField) {
  const std::vector<OrderCase> cases = {
      {"nothing set: https, index.php, no host or user",
       {},
       {},
       {},
       {"https://", "", "index.php", ""}},
      {"machine only",
       {"http://", "groupware.example:8080", "zelmo/index.php", "jdoe"},
       {},
       {},
       {"http://", "groupware.example:8080", "zelmo/index.php", "jdoe"}},
      {"user overrides the machine's host, keeps its path",
       {"https://", "machine.example", "m.php", std::nullopt},
       {std::nullopt, "user.example", std::nullopt, "anna"},
       {},
       {"https://", "user.example", "m.php", "anna"}},
      {"last used overrides both",
       {"https://", "machine.example", "m.php", "admin"},
       {"http://", "user.example", std::nullopt, "anna"},
       {"https://", "last.example:8443", "index.php", "bert"},
       {"https://", "last.example:8443", "index.php", "bert"}},
      {"last used with only a user keeps the preset server",
       {"https://", "machine.example", std::nullopt, std::nullopt},
       {},
       {std::nullopt, std::nullopt, std::nullopt, "carla"},
       {"https://", "machine.example", "index.php", "carla"}},
      {"an empty value is a value",
       {std::nullopt, "machine.example", std::nullopt, "admin"},
       {std::nullopt, std::nullopt, std::nullopt, ""},
       {},
       {"https://", "machine.example", "index.php", ""}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsStore store;
    store.Write(0, c.machine);
    store.Write(1, c.user);
    store.Write(2, c.lastUsed);
    Result<std::array<ServerSettings, 3>> layers = ReadServerSettings(store.places());
    ASSERT_TRUE(layers.ok()) << layers.text();
    EXPECT_EQ((*layers)[0], c.machine);
    EXPECT_EQ((*layers)[1], c.user);
    EXPECT_EQ((*layers)[2], c.lastUsed);
    EXPECT_EQ(LoadServerDefaults(store.places()), c.expected);
  }
}

TEST(ServerDefaults, RememberedConnectionComesBackOverThePresets) {
  SettingsStore store;
  store.Write(0, {"https://", "machine.example", "index.php", "admin"});
  const ServerDefaults used{"http://", "other.example:81", "z/index.php", "dora"};
  ASSERT_TRUE(RememberServerSettings(store.places(), used).ok());
  EXPECT_EQ(LoadServerDefaults(store.places()), used);
  // Remembering again replaces, it does not add.
  const ServerDefaults later{"https://", "machine.example", "index.php", "emil"};
  ASSERT_TRUE(RememberServerSettings(store.places(), later).ok());
  EXPECT_EQ(LoadServerDefaults(store.places()), later);
}

TEST(ServerDefaults, ABadSchemeFailsReadingButTheDialogStillGetsTheOtherLayers) {
  SettingsStore store;
  store.Write(0, {"ftp://", "machine.example", std::nullopt, std::nullopt});
  store.Write(1, {std::nullopt, std::nullopt, std::nullopt, "anna"});
  Result<std::array<ServerSettings, 3>> layers = ReadServerSettings(store.places());
  ASSERT_FALSE(layers.ok());
  EXPECT_EQ(layers.kind(), ErrorKind::Data);
  EXPECT_NE(layers.text().find("ftp://"), std::string::npos) << layers.text();
  EXPECT_EQ(LoadServerDefaults(store.places()),
            (ServerDefaults{"https://", "", "index.php", "anna"}));
}

TEST(ServerDefaults, ParsesTheSettingsFileFormat) {
  struct Case {
    const char* text;
    ServerSettings expected;
  };
  const std::vector<Case> good = {
      {"", {}},
      {"# only a comment\n\n   \n", {}},
      {"host=a.example\n", {std::nullopt, "a.example", std::nullopt, std::nullopt}},
      {"  scheme =  http://  \r\n user = Anna Berg\r\n",
       {"http://", std::nullopt, std::nullopt, "Anna Berg"}},
      {"path = index.php?x=1\n", {std::nullopt, std::nullopt, "index.php?x=1", std::nullopt}},
      {"password = secret\ncolour = blue\nuser = u\n",
       {std::nullopt, std::nullopt, std::nullopt, "u"}},
      {"host = first\nhost = second", {std::nullopt, "second", std::nullopt, std::nullopt}},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    Result<ServerSettings> parsed = ParseServerSettings(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.text();
    EXPECT_EQ(*parsed, c.expected);
    EXPECT_EQ(*ParseServerSettings(FormatServerSettings(*parsed)), c.expected);
  }
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"host = a\njust words\n", "line 2"},
      {"scheme = ftp://\n", "ftp://"},
      {"scheme = https\n", "https"},
  };
  for (const auto& [text, mention] : bad) {
    SCOPED_TRACE(text);
    Result<ServerSettings> parsed = ParseServerSettings(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.kind(), ErrorKind::Data);
    EXPECT_NE(parsed.text().find(mention), std::string::npos) << parsed.text();
  }
}

}  // namespace
}  // namespace ravlen
