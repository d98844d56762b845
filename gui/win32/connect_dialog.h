#pragma once

// The connection dialog: shown modally at each connection attempt. It is made once, so its
// fields keep what the user typed for the rest of the run.

#include <windows.h>

#include <optional>
#include <string>

#include "core/main_window_view.h"
#include "core/server_defaults.h"

namespace ravlen {

// The dialog's first values. The program's come from the settings (ConnectDefaultsFromSettings).
struct ConnectDefaults {
  std::string host;
  std::string user;
  std::string password;
  std::string scheme = "https://";
  std::string path = "index.php";
  // Where "&Verbinden" remembers scheme, host, path and user (never the password); nowhere
  // when unset.
  std::optional<ServerSettingsPlaces> rememberIn = std::nullopt;
};

// The administrator's, the user's and the last used settings (remembered there again); with
// `demo` the demo server's values instead, remembered nowhere.
ConnectDefaults ConnectDefaultsFromSettings(
    bool demo, const ServerSettingsPlaces& places = StandardServerSettingsPlaces());

class TConnect {
 public:
  explicit TConnect(const ConnectDefaults& defaults);
  ~TConnect();
  TConnect(const TConnect&) = delete;
  TConnect& operator=(const TConnect&) = delete;

  // Shows the dialog modally over `owner`: the fields when closed with "&Verbinden" (OK), else
  // nullopt. What was typed is kept either way.
  std::optional<ConnectFields> ShowModal(HWND owner);

  // While shown: the dialog and its controls by their ids (form.h), for the tests.
  HWND Handle() const { return hwnd_; }
  HWND Control(int id) const { return hwnd_ ? GetDlgItem(hwnd_, id) : nullptr; }
  // The fields as the next showing starts with them.
  const ConnectFields& Fields() const { return fields_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Create(HWND hwnd);
  void Layout();
  void UseDpi(UINT dpi);
  void KeepFields();

  ConnectFields fields_;
  std::optional<ServerSettingsPlaces> rememberIn_;
  HWND hwnd_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HFONT font_ = nullptr;
  HFONT slashFont_ = nullptr;
};

}  // namespace ravlen
