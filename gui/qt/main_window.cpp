#include "gui/qt/main_window.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

#include "base/system_services.h"
#include "core/connection.h"
#include "gui/qt/anchors.h"
#include "gui/qt/connect_dialog.h"
#include "gui/qt/handler_guard.h"
#include "gui/qt/window_reader_progress.h"

// The pictures live in the library's resources, which a static library must register itself.
static void InitWindowResources() {
  Q_INIT_RESOURCE(ravlen);
}

namespace ravlen {
namespace {

constexpr const char* kNotConnectedText = "Zelmo 2.0: NICHT VERBUNDEN!";
constexpr const char* kCloseCaption = "Ravlen beenden...";
constexpr const char* kCloseQuestion = "Wollen Sie die bestehende Verbindung zu Zelmo 2.0 beenden?";
constexpr const char* kStopImportQuestion =
    "Ein Import läuft noch. Soll er nach dem aktuellen Eintrag angehalten werden?";
// The client area under the tool bar and above the status bar, as the form is drawn.
constexpr QSize kDesignedCentralArea(600, 470 - 68 - 23);

// The connection steps report to the status bar and a plain message box.
class WindowConnectProgress : public ConnectProgress {
 public:
  WindowConnectProgress(TMain& window, Dialogs& dialogs) : window_(window), dialogs_(dialogs) {}
  void SetStatusText(const std::string& text) override { window_.SetStatusText(text); }
  void ShowMessage(const std::string& text) override { dialogs_.ShowMessage(text); }

 private:
  TMain& window_;
  Dialogs& dialogs_;
};

}  // namespace

TMain::TMain(Dialogs& dialogs, MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), options_(std::move(options)) {
  InitWindowResources();
  setupUi(this);
  move(425, 266);  // the form's position; the generated code only sizes a top-level window
  dialogs_.SetParent(this);
  for (const char* caption : {"Adressbuch", "Kalender", "Aufgaben"}) {
    TabControlZelmo->addTab(QString::fromUtf8(caption));
  }
  TabControlZelmo->setCurrentIndex(0);
  // The connect button shows its picture only; the disconnect button its caption too.
  if (auto* button =
          qobject_cast<QToolButton*>(ToolBar1->widgetForAction(ToolButtonZelmoConnect))) {
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  for (QAction* action : ToolBar1->actions()) {
    if (QWidget* button = ToolBar1->widgetForAction(action)) {
      button->setMinimumSize(54, 66);
    }
  }
  StatusBar->showMessage(QString::fromUtf8(kNotConnectedText));
  centralwidget->resize(kDesignedCentralArea);
  KeepAnchors(centralwidget);

  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopShortcut_->setEnabled(false);
  readerProgress_ = std::make_unique<WindowReaderProgress>(*this, dialogs_);
  ConnectHandlers();
  FormCreate();
}

TMain::~TMain() {
  FormDestroy();
}

template <class Handler>
void TMain::Guarded(Handler&& handler) {
  RunGuarded(dialogs_, std::forward<Handler>(handler));
}

void TMain::ConnectHandlers() {
  auto on = [this](auto* sender, auto signal, void (TMain::*handler)()) {
    connect(sender, signal, this,
            [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  on(ToolButtonZelmoConnect, &QAction::triggered, &TMain::ToolButtonZelmoConnectClick);
  on(ToolButtonZelmoDisconnect, &QAction::triggered, &TMain::ToolButtonZelmoDisconnectClick);
  on(TabControlZelmo, &QTabBar::currentChanged, &TMain::TabControlZelmoChange);
  on(CheckBoxDeletedFolder, &QCheckBox::stateChanged, &TMain::CheckBoxDeletedFolderChange);
  on(ButtonNewFolder, &QPushButton::clicked, &TMain::ButtonNewFolderClick);
  on(SrcFoldersScan, &QPushButton::clicked, &TMain::SrcFoldersScanClick);
  on(SrcStores, &QComboBox::activated, &TMain::SrcStoresChange);
  on(SrcFolders, &QComboBox::activated, &TMain::SrcFoldersChange);
  on(SrcFoldersRead, &QPushButton::clicked, &TMain::SrcFoldersReadClick);
  on(srcImportButton, &QPushButton::clicked, &TMain::srcImportButtonClick);
  on(srcStopButton, &QPushButton::clicked, &TMain::srcStopButtonClick);
  on(stopShortcut_, &QShortcut::activated, &TMain::srcStopButtonClick);
  for (TListBox* list : {ListBoxPersonal, ListBoxShared}) {
    connect(list, &TListBox::SelectionChange, this, [this](TListBox* sender, bool byUser) {
      Guarded([&] { ListBoxSelectionChange(sender, byUser); });
    });
    connect(list, &TListBox::DblClick, this,
            [this](TListBox* sender) { Guarded([&] { ListBoxDblClick(sender); }); });
  }
}

void TMain::SetStatusText(const std::string& text) {
  StatusBar->showMessage(QString::fromStdString(text));
}

void TMain::SetProgressMaximum(int maximum) {
  ImportProgressBar->setMaximum(std::max(maximum, 1));
}

void TMain::FormCreate() {
  PersonalContainers.clear();
  SharedContainers.clear();
  ItemList.clear();
  logFileName_ = "ravlen.log";
}

void TMain::FormDestroy() {
  if (destroyed_) {
    return;
  }
  destroyed_ = true;
  Rpc.reset();  // no logout here
  PersonalContainers.clear();
  SharedContainers.clear();
  ItemList.clear();
  // Ending the session reports nothing while the window goes away.
  Outlook.reset();
  RemoveTemporaryPictures();
}

void TMain::FormCloseQuery(bool& CanClose) {
  CanClose = true;
  if (!Connected()) {
    return;
  }
  if (dialogs_.Ask(kCloseCaption, kCloseQuestion, QuestionButtons::YesNo) == DialogAnswer::Yes) {
    Guarded([this] { ToolButtonZelmoDisconnectClick(); });
  } else {
    CanClose = false;
  }
}

void TMain::closeEvent(QCloseEvent* event) {
  if (importing_) {
    // The run needs the window until it returns: stop it, then close.
    event->ignore();
    Guarded([this] {
      if (dialogs_.Ask(kCloseCaption, kStopImportQuestion, QuestionButtons::YesNo) ==
          DialogAnswer::Yes) {
        closeAfterImport_ = true;
        srcStopButtonClick();
      }
    });
    return;
  }
  bool CanClose = true;
  Guarded([&] { FormCloseQuery(CanClose); });
  event->setAccepted(CanClose);
}

void TMain::ToolButtonZelmoConnectClick() {
  if (Connect == nullptr || Connect->exec() != QDialog::Accepted) {
    return;
  }
  Rpc = std::make_unique<TZ20Rpc>(Connect->ServerAddress(), options_.rpc);
  WindowConnectProgress progress(*this, dialogs_);
  const ConnectResult result = ConnectToServer(*Rpc, Connect->User->text().toStdString(),
                                               Connect->Password->text().toStdString(), progress);
  if (result.outcome != ConnectOutcome::Connected) {
    return;
  }
  ToolButtonZelmoConnect->setEnabled(false);
  ToolButtonZelmoDisconnect->setEnabled(true);
  ButtonNewFolder->setEnabled(true);
  TabControlZelmoChange();
}

void TMain::ToolButtonZelmoDisconnectClick() {
  WindowConnectProgress progress(*this, dialogs_);
  if (!DisconnectFromServer(*Rpc, progress)) {
    return;
  }
  ToolButtonZelmoConnect->setEnabled(true);
  ToolButtonZelmoDisconnect->setEnabled(false);
  SetLines(ListBoxPersonal, {});
  SetLines(ListBoxShared, {});
  ButtonNewFolder->setEnabled(false);
  GroupBoxSources->setEnabled(false);
}

}  // namespace ravlen
