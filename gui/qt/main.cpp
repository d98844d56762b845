// Ravlen: the program with windows.

#include <QApplication>
#include <QIcon>

#include <optional>
#include <string>

#include "core/import_journal.h"
#include "gui/qt/connect_dialog.h"
#include "gui/qt/dialogs.h"
#include "gui/qt/main_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Ravlen");
  QApplication::setDesktopFileName("ravlen");
  QApplication::setWindowIcon(QIcon(":/icons/ravlen.svg"));

  ravlen::Dialogs dialogs;
  ravlen::MainWindowOptions options;
  options.outlook = ravlen::OutlookSourceFromEnvironment();
  // Without a folder for it (no HOME) the window imports without a journal.
  std::optional<ravlen::ImportJournal> journal;
  if (const std::optional<std::string> path = ravlen::ImportJournal::DefaultPath()) {
    journal.emplace(*path);
    options.journal = &*journal;
  }
  ravlen::TMain Main(dialogs, options);
  ravlen::TConnect Connect(ravlen::ConnectDefaultsFromBuild());
  Main.SetConnectDialog(&Connect);
  Main.show();
  return QApplication::exec();
}
