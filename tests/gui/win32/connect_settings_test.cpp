// The connection dialog over the settings in the registry: it opens with the administrator's
// preset, and "&Verbinden" remembers scheme, host, path and user for the next start, never the
// password.
#include <gtest/gtest.h>

#include <random>

#include "base/utf8_win.h"
#include "core/server_defaults.h"
#include "gui/win32/form.h"
#include "tests/gui/win32/window_fixture.h"

namespace ravlen::win32_test {
namespace {

// Uses registry keys of its own below base_, so the real settings are neither read nor changed.
class ConnectSettingsTest : public WindowTest {
 protected:
  ConnectSettingsTest() {
    // A random number in the key name keeps runs apart; the machine, user and last-used keys all
    // sit below base_, so deleting base_ removes them all.
    base_ = L"Software\\RavlenConnectTest" + std::to_wstring(std::random_device{}());
    places_.machineKey = base_ + L"\\Machine";
    places_.userKey = base_ + L"\\User";
    places_.lastUsedKey = base_ + L"\\User\\Zuletzt";
  }
  ~ConnectSettingsTest() override {
    // Deletes the whole tree under both hives; the return values are ignored, e.g. when a hive
    // never got the key.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, base_.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
  }
  void Preset(const wchar_t* name, const wchar_t* value) {
    HKEY key = nullptr;
    // On failure ASSERT_EQ returns from this void helper, so no value is written and the test goes
    // on without this preset.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, places_.machineKey.c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The byte count includes the terminating null, e.g. L"admin" is 6 wide chars, so 12 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // Every string value of the last-used key.
  std::vector<std::string> RememberedValues() const {
    std::vector<std::string> values;
    HKEY key = nullptr;
    // A last-used key that does not exist yields an empty list, which CancelRemembersNothing
    // relies on.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, places_.lastUsedKey.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
      return values;
    }
    // Values are enumerated by index until RegEnumValueW fails, normally with ERROR_NO_MORE_ITEMS
    // after the last one.
    for (DWORD i = 0;; ++i) {
      wchar_t name[64];
      // Reset on each pass because RegEnumValueW overwrites the length with that of the name it
      // returned.
      DWORD nameLength = 64;
      wchar_t data[256] = {};
      // One wide char is kept out of the buffer size, so the zero-filled data stays
      // null-terminated even if a stored string has no terminator: 256 chars give 510 bytes.
      DWORD bytes = sizeof data - sizeof(wchar_t);
      if (RegEnumValueW(key, i, name, &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                        &bytes) != ERROR_SUCCESS) {
        break;
      }
      values.push_back(WideToUtf8(data));
    }
    RegCloseKey(key);
    return values;
  }

  std::wstring base_;
  ServerSettingsPlaces places_;
};

TEST_F(ConnectSettingsTest, OpensWithThePresetAndRemembersWhatConnectedButNotThePassword) {
  Preset(L"Scheme", L"http://");
  Preset(L"Host", L"preset.example:8080");
  Preset(L"User", L"admin");
  // The dialog is rebuilt from these places, so it opens with the presets written above instead of
  // the fixture's defaults.
  connect_ = std::make_unique<TConnect>(ConnectDefaultsFromSettings(false, places_));
  window_->SetConnectDialog(connect_.get());
  bool seen = false;
  During([&] {
    // The callback returns false until the dialog has a window; then it checks and edits the
    // fields once and returns true.
    if (connect_->Handle() == nullptr) {
      return false;
    }
    seen = true;
    EXPECT_EQ(SendMessageW(connect_->Control(kIdSsl), CB_GETCURSEL, 0, 0), 0) << "http://";
    EXPECT_EQ(WindowText(connect_->Control(kIdDomain)), "preset.example:8080");
    EXPECT_EQ(WindowText(connect_->Control(kIdUri)), "index.php");
    EXPECT_EQ(WindowText(connect_->Control(kIdUser)), "admin");
    EXPECT_EQ(WindowText(connect_->Control(kIdPassword)), "") << "no password is offered";
    SendMessageW(connect_->Control(kIdSsl), CB_SETCURSEL, 1, 0);
    SetWindowTextW(connect_->Control(kIdDomain), L"zelmo.example");
    SetWindowTextW(connect_->Control(kIdUri), L"groupware/index.php");
    SetWindowTextW(connect_->Control(kIdUser), L"jan");
    SetWindowTextW(connect_->Control(kIdPassword), L"geheim-123");
    // Posted rather than sent, so the click is handled by the dialog's loop after the callback has
    // returned.
    PostMessageW(connect_->Control(kIdConnectOk), BM_CLICK, 0, 0);
    return true;
  });
  Click(C::ToolButtonZelmoConnect);
  ASSERT_TRUE(seen);
  EXPECT_EQ(LoadServerDefaults(places_),
            (ServerDefaults{"https://", "zelmo.example", "groupware/index.php", "jan"}));
  const std::vector<std::string> remembered = RememberedValues();
  // Four values for scheme, host, path and user; the loop then checks that none of them holds the
  // password.
  EXPECT_EQ(remembered.size(), 4u);
  for (const std::string& value : remembered) {
    EXPECT_EQ(value.find("geheim"), std::string::npos) << value;
  }
  // The next start offers what was last used.
  const ConnectDefaults next = ConnectDefaultsFromSettings(false, places_);
  EXPECT_EQ(next.host, "zelmo.example");
  EXPECT_EQ(next.user, "jan");
  EXPECT_EQ(next.password, "");
}

TEST_F(ConnectSettingsTest, CancelRemembersNothing) {
  Preset(L"Host", L"preset.example");
  connect_ = std::make_unique<TConnect>(ConnectDefaultsFromSettings(false, places_));
  window_->SetConnectDialog(connect_.get());
  During([&] {
    if (connect_->Handle() == nullptr) {
      return false;
    }
    SetWindowTextW(connect_->Control(kIdDomain), L"typed.example");
    // Cancel after typing a new host: nothing is written, so the preset host is still what loads.
    PostMessageW(connect_->Control(kIdConnectCancel), BM_CLICK, 0, 0);
    return true;
  });
  Click(C::ToolButtonZelmoConnect);
  EXPECT_TRUE(RememberedValues().empty());
  EXPECT_EQ(LoadServerDefaults(places_).host, "preset.example");
}

}  // namespace
}  // namespace ravlen::win32_test
