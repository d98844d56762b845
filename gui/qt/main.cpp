// Ravlen: the program with windows.
//
//   ravlen [--demo] [FILE]
//
// FILE (an Outlook data file or a mailbox file) is opened at the start; --demo offers the demo
// mailbox that comes with the program.

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/environment.h"
#include "core/import_journal.h"
#include "gui/qt/connect_dialog.h"
#include "gui/qt/dialogs.h"
#include "gui/qt/german_texts.h"
#include "gui/qt/main_window.h"
#include "reader/source_selection.h"
#include "zelmo/client/http_error_texts.h"
#include "zelmo/client/zelmo20_rpc.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Ravlen");
  QApplication::setDesktopFileName("ravlen");
  QApplication::setWindowIcon(QIcon(":/icons/ravlen.svg"));
  ravlen::InstallGermanTexts(application);

  std::vector<std::string> arguments;
  for (const QString& argument : QApplication::arguments().mid(1)) {
    arguments.push_back(argument.toStdString());
  }
  ravlen::WindowArguments start;
  try {
    start = ravlen::ParseWindowArguments(arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ravlen: %s\nUsage: ravlen [--demo] [FILE]\n", e.what());
    return 2;
  }

  ravlen::Dialogs dialogs;
  ravlen::MainWindowOptions options;
  ravlen::TZ20RpcOptions server;
  server.caFile = ravlen::EnvironmentText(ravlen::kCaFileVariable).value_or("");
  options.newServer = ravlen::TZ20RpcMaker(server);
  // The window's first source: RAVLEN_MAILBOX, else with --demo the demo mailbox, else Outlook
  // where there is one. FILE is opened once the window shows. Without RAVLEN_PST_PASSWORD the
  // window asks for a data file's password itself.
  ravlen::OutlookChoice choice;
  choice.mailbox = ravlen::EnvironmentText("RAVLEN_MAILBOX");
  if (choice.mailbox && choice.mailbox->empty()) {
    choice.mailbox.reset();  // an empty variable counts as unset
  }
  choice.pstPassword = ravlen::EnvironmentText("RAVLEN_PST_PASSWORD");
  choice.demo = start.demo;
  choice.programDirectory = ravlen::ProgramDirectory();
  options.outlook = ravlen::ChooseOutlookSource(choice);
  // Without a folder for it (no HOME) the window imports without a journal.
  std::optional<ravlen::ImportJournal> journal;
  if (const std::optional<std::string> path = ravlen::ImportJournal::DefaultPath()) {
    journal.emplace(*path);
    options.journal = &*journal;
  }
  ravlen::TMain Main(dialogs, options);
  ravlen::TConnect Connect(ravlen::ConnectDefaultsFromSettings(start.demo));
  Main.SetConnectDialog(&Connect);
  Main.show();
  if (start.file) {
    // Once the window is on the screen, so that a password dialog has it as its parent.
    QTimer::singleShot(0, &Main,
                       [&Main, file = *start.file] { Main.Logic().OpenSourceFile(file); });
  }
  return QApplication::exec();
}
