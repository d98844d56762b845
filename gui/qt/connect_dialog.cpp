#include "gui/qt/connect_dialog.h"

#include <QScreen>
#include <algorithm>

#include "core/connection.h"
#include "gui/qt/connect_defaults.h"

namespace ravlen {

ConnectDefaults ConnectDefaultsFromBuild() {
  return {kDefaultServerHost, kDefaultUserName, kDefaultPassword};
}

TConnect::TConnect(const ConnectDefaults& defaults, QWidget* parent) : QDialog(parent) {
  setupUi(this);
  // In the middle of the screen it opens on, whatever its scaling.
  const QRect available = screen()->availableGeometry();
  QRect frame(QPoint(), size());
  frame.moveCenter(available.center());
  move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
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
