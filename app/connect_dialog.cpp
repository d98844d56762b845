#include "app/connect_dialog.h"

#include "app/connect_defaults.h"
#include "app/core/connection.h"

namespace ravlen {

ConnectDefaults ConnectDefaultsFromBuild() {
  return {kDefaultServerHost, kDefaultUserName, kDefaultPassword};
}

TConnect::TConnect(const ConnectDefaults& defaults, QWidget* parent) : QDialog(parent) {
  setupUi(this);
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  domain->setText(QString::fromStdString(defaults.host));
  User->setText(QString::fromStdString(defaults.user));
  Password->setText(QString::fromStdString(defaults.password));
}

std::string TConnect::ServerAddress() const {
  return ComposeServerAddress(ssl->currentText().toStdString(), domain->text().toStdString(),
                              uri->text().toStdString());
}

}  // namespace ravlen
