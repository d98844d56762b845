/*
 * Makes German the default locale and loads Qt's base German translation, first from the system's
 * Qt and then from the program's own folder. The first copy that loads is installed.
 */
#include "gui/qt/german_texts.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ravlen {

bool InstallGermanTexts(QApplication& application) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto* translator = new QTranslator(&application);
  const QString shipped =
      QDir(QApplication::applicationDirPath()).filePath("../share/ravlen/translations");
  for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath), shipped}) {
    if (translator->load(QStringLiteral("qtbase_de"), folder)) {
      return QApplication::installTranslator(translator);
    }
  }
  // The application owns an installed translator, but one that loaded nothing is freed here.
  delete translator;
  return false;
}

}  // namespace ravlen
