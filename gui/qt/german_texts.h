#pragma once

class QApplication;

namespace ravlen {

// Qt's own texts (buttons, file dialogs, context menus) in German: the translations of the
// system's Qt, else the copy that comes with the program (../share/ravlen/translations from the
// program). False when neither is there; the texts then stay English.
bool InstallGermanTexts(QApplication& application);

}  // namespace ravlen
