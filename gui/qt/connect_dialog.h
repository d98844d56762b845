#pragma once

// The connection dialog: shown modally at each connection attempt and read afterwards. It is
// made once, so it keeps what the user typed for the rest of the run.

#include <QDialog>
#include <optional>
#include <string>

#include "core/server_defaults.h"
#include "ui_connect_dialog.h"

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

class TConnect : public QDialog, public Ui::TConnect {
  Q_OBJECT
 public:
  explicit TConnect(const ConnectDefaults& defaults, QWidget* parent = nullptr);

  // The server address: scheme, host, "/" and path, joined as typed.
  std::string ServerAddress() const;
};

}  // namespace ravlen
