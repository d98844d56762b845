/*
 * Builds the connection dialog from its generated form. The constructor fills the host, user and
 * password fields from a ConnectDefaults value, and ServerAddress composes the address from the
 * current texts of the ssl, domain and uri controls.
 */
#include "app/connect_dialog.h"

#include "app/connect_defaults.h"
#include "app/core/connection.h"

namespace ravlen {

// The values compiled into the program, in the order ConnectDefaults declares them: host, user,
// password.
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

// Reads the fields on each call, so the address reflects whatever the user has typed at that
// moment.
std::string TConnect::ServerAddress() const {
  return ComposeServerAddress(ssl->currentText().toStdString(), domain->text().toStdString(),
                              uri->text().toStdString());
}

}  // namespace ravlen
