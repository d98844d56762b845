// Ravlen: the program with windows.

#include <QApplication>
#include <QIcon>

#include "app/connect_dialog.h"
#include "app/dialogs.h"
#include "app/main_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Ravlen");
  QApplication::setDesktopFileName("ravlen");
  QApplication::setWindowIcon(QIcon(":/icons/ravlen.svg"));

  ravlen::Dialogs dialogs;
  ravlen::TMain Main(dialogs);
  ravlen::TConnect Connect(ravlen::ConnectDefaultsFromBuild());
  // Main is given only a pointer, while Connect lives on main's stack until exec returns.
  Main.SetConnectDialog(&Connect);
  Main.show();
  // Runs the event loop until the application quits; its return value becomes the exit status.
  return QApplication::exec();
}
