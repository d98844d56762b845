/*
 * Builds the connection dialog's starting values from either the demo server or the stored
 * settings, fills the form with them, and joins scheme, host and path into the server address.
 * When settings places are given, a handler on acceptance stores the typed scheme, host, path and
 * user there.
 */
#include "gui/qt/connect_dialog.h"

#include <QScreen>
#include <algorithm>

#include "core/connection.h"

namespace ravlen {

ConnectDefaults ConnectDefaultsFromSettings(bool demo, const ServerSettingsPlaces& places) {
  if (demo) {
    const ServerDefaults values = DemoServerDefaults();
    // The demo values carry the demo password and no place to remember them, so nothing typed for
    // the demo is ever stored.
    return {values.host, values.user, kDemoPassword, values.scheme, values.path, std::nullopt};
  }
  const ServerDefaults values = LoadServerDefaults(places);
  return {values.host, values.user, "", values.scheme, values.path, places};
}

TConnect::TConnect(const ConnectDefaults& defaults, QWidget* parent) : QDialog(parent) {
  setupUi(this);
  // In the middle of the screen it opens on, whatever its scaling.
  const QRect available = screen()->availableGeometry();
  QRect frame(QPoint(), size());
  frame.moveCenter(available.center());
  // The max keeps the title bar on screen when the dialog is taller than the available area.
  // Example: a 900-pixel frame on an 800-pixel area would otherwise start 50 pixels above it.
  move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  // A scheme that the combo box does not list leaves the box's own selection in place.
  if (const int scheme = ssl->findText(QString::fromStdString(defaults.scheme)); scheme >= 0) {
    ssl->setCurrentIndex(scheme);
  }
  domain->setText(QString::fromStdString(defaults.host));
  uri->setText(QString::fromStdString(defaults.path));
  User->setText(QString::fromStdString(defaults.user));
  Password->setText(QString::fromStdString(defaults.password));
  if (defaults.rememberIn) {
    // Not being able to remember costs the user a little typing next time, no more.
    connect(this, &QDialog::accepted, this, [this, places = *defaults.rememberIn] {
      (void)RememberServerSettings(places,
                                   {ssl->currentText().toStdString(), domain->text().toStdString(),
                                    uri->text().toStdString(), User->text().toStdString()});
    });
  }
}

std::string TConnect::ServerAddress() const {
  return ComposeServerAddress(ssl->currentText().toStdString(), domain->text().toStdString(),
                              uri->text().toStdString());
}

}  // namespace ravlen
