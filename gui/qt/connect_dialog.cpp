#include "gui/qt/connect_dialog.h"

#include "core/connection.h"
#include "gui/qt/connect_defaults.h"

namespace ravlen {

ConnectDefaults ConnectDefaultsFromBuild() {
  return {kDefaultServerHost, kDefaultUserName, kDefaultPassword};
}

TConnect::TConnect(const ConnectDefaults& defaults, QWidget* parent) : QDialog(parent) {
  setupUi(this);
  move(392, 254);  // the form's position; the generated code only sizes a top-level window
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
