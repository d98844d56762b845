// ravlen-screenshots: drives the real windows through one session (connected, folders listed, a
// folder read, an import finished) and saves a picture of each step. scripts/screenshot runs it
// under a virtual X server against the stand-in server.
//
//   ravlen-screenshots HOST:PORT OUTPUT_DIR

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "base/environment.h"
#include "gui/qt/connect_dialog.h"
#include "gui/qt/dialogs.h"
#include "gui/qt/german_texts.h"
#include "gui/qt/main_window.h"
#include "reader/source_selection.h"

namespace {

// Lets the window system draw what changed before a picture is taken.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
  }
}

bool Save(QWidget& widget, const QString& dir, const char* name) {
  Settle();
  const QString path = dir + "/" + name + ".png";
  if (!widget.grab().save(path)) {
    std::fprintf(stderr, "ravlen-screenshots: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  std::printf("%s\n", path.toLocal8Bit().constData());
  return true;
}

void Pick(QComboBox* box, const QString& textStart) {
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemText(i).startsWith(textStart)) {
      box->setCurrentIndex(i);
      emit box->activated(i);
      return;
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Ravlen");
  if (argc != 3) {
    std::fprintf(stderr, "usage: ravlen-screenshots HOST:PORT OUTPUT_DIR\n");
    return 2;
  }
  const QString host = QString::fromLocal8Bit(argv[1]);
  const QString dir = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(dir);

  ravlen::InstallGermanTexts(application);
  ravlen::Dialogs dialogs;
  dialogs.SetScripted(true);  // the session's questions are answered here, not by a person
  ravlen::MainWindowOptions options;
  ravlen::OutlookChoice choice;
  choice.mailbox = ravlen::EnvironmentText("RAVLEN_MAILBOX");
  options.outlook = ravlen::ChooseOutlookSource(choice);
  ravlen::TMain window(dialogs, options);
  ravlen::TConnect connect(ravlen::ConnectDefaults{host.toStdString(), "demo", "demo"});
  window.SetConnectDialog(&connect);
  connect.ssl->setCurrentIndex(0);
  window.show();
  bool ok = Save(window, dir, "1-start");

  QTimer::singleShot(0, &connect, [&] {
    ok = Save(connect, dir, "2-connect-dialog") && ok;
    connect.accept();
  });
  window.ToolButtonZelmoConnect->trigger();
  if (!window.Logic().Connected()) {
    std::fprintf(stderr, "ravlen-screenshots: could not connect to %s\n", argv[1]);
    return 1;
  }
  window.ListBoxPersonal->setCurrentRow(0);
  window.SrcFoldersScan->click();
  Pick(window.SrcStores, "Persönliche Ordner");
  Pick(window.SrcFolders, "Kontakte");
  ok = Save(window, dir, "3-connected") && ok;
  window.SrcFoldersRead->click();
  ok = Save(window, dir, "4-folder-read") && ok;
  window.srcImportButton->click();
  ok = Save(window, dir, "5-import-finished") && ok;
  return ok ? 0 : 1;
}
