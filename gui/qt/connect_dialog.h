#pragma once

// The connection dialog: shown modally at each connection attempt and read afterwards. It is
// made once, so it keeps what the user typed for the rest of the run.

#include <QDialog>
#include <string>

#include "ui_connect_dialog.h"

namespace ravlen {

// The dialog's first values. The program's come from the build (ConnectDefaultsFromBuild).
struct ConnectDefaults {
  std::string host;
  std::string user;
  std::string password;
};

ConnectDefaults ConnectDefaultsFromBuild();

class TConnect : public QDialog, public Ui::TConnect {
  Q_OBJECT
 public:
  explicit TConnect(const ConnectDefaults& defaults, QWidget* parent = nullptr);

  // The server address: scheme, host, "/" and path, joined as typed.
  std::string ServerAddress() const;
};

}  // namespace ravlen
