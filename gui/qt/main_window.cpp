/*
 * TMain is the Qt side of MainWindowLogic. The constructor builds the form, fits the tool bar,
 * hands the central area to KeepAnchors, starts the logic and only then connects each control's
 * signal to the logic handler of the same name. The logic drives the form back through MainControl
 * values, which Action and Widget map to tool bar actions or widgets. SetItems, SetSelection and
 * the line-edit case of SetText block the widget's signals while changing it, so only the user's
 * own changes reach the logic. Long work runs on a worker thread while a local event loop keeps
 * the window responsive.
 */
#include "gui/qt/main_window.h"

#include "zelmo/client/zelmo20_rpc.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <thread>

#include "gui/qt/anchors.h"
#include "gui/qt/connect_dialog.h"

// The pictures live in the library's resources, which a static library must register itself.
static void InitWindowResources() {
  Q_INIT_RESOURCE(ravlen);
}

namespace ravlen {
namespace {

// The server client over libcurl, unless the window is given another.
MainWindowOptions WithServerClient(MainWindowOptions options) {
  // An empty maker means the caller supplied no client.
  if (!options.newServer) {
    options.newServer = TZ20RpcMaker();
  }
  return options;
}

// The client area under the tool bar and above the status bar, as the form is drawn.
constexpr QSize kDesignedCentralArea(600, 470 - 68 - 23);

QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

TMain::TMain(Dialogs& dialogs, MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent),
      DialogsView(dialogs),
      dialogs_(dialogs),
      logic_(*this, WithServerClient(std::move(options))) {
  // Registers the pictures before setupUi, which loads them into the form.
  InitWindowResources();
  setupUi(this);
  // The window is centred at its designed size; if the tool bar grows below, the window grows
  // downward from this place.
  PlaceOnScreen();
  // From here on, boxes and dialogs open over the main window.
  dialogs_.SetParent(this);
  // The connect button shows its picture only; the disconnect button its caption too.
  if (auto* button =
          qobject_cast<QToolButton*>(ToolBar1->widgetForAction(ToolButtonZelmoConnect))) {
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  // 66 is the form's button height; any button whose size hint is taller raises it.
  int buttonHeight = 66;
  for (QAction* action : ToolBar1->actions()) {
    if (QWidget* button = ToolBar1->widgetForAction(action)) {
      button->setMinimumSize(54, 66);
      buttonHeight = std::max(buttonHeight, button->sizeHint().height());
    }
  }
  // A caption under its picture may need more than the form's 68 pixels (larger fonts, other
  // scales): the tool bar grows, and the window with it, so that no caption is cut and the client
  // area keeps its designed size.
  if (buttonHeight > 66) {
    const int designed = ToolBar1->maximumHeight();
    for (QAction* action : ToolBar1->actions()) {
      if (QWidget* button = ToolBar1->widgetForAction(action)) {
        button->setMinimumHeight(buttonHeight);
      }
    }
    ToolBar1->setMaximumHeight(QWIDGETSIZE_MAX);
    // Worked example: designed height 68 and a size hint of 80 give extra 12, so the tool bar is
    // fixed at 80 and the window becomes 12 pixels taller. The max ignores a hint below the
    // designed height.
    const int extra = std::max(0, ToolBar1->sizeHint().height() - designed);
    ToolBar1->setFixedHeight(designed + extra);
    setMinimumHeight(minimumHeight() + extra);
    resize(width(), height() + extra);
  }
  // Set before KeepAnchors so the keepers record the designed geometry; later resizes are measured
  // against 600 by 379 (470 - 68 - 23).
  centralwidget->resize(kDesignedCentralArea);
  KeepAnchors(centralwidget);

  // Escape anywhere in the window triggers the same stop as the stop button; the connection is
  // made below.
  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // FormCreate runs before ConnectEvents, so nothing it changes on the controls can reach a
  // handler.
  logic_.FormCreate();
  ConnectEvents();
}

void TMain::PlaceOnScreen() {
  // In the middle of the screen it starts on, whatever its size and scaling; never beyond its
  // top left corner, where the title bar is.
  const QRect available = screen()->availableGeometry();
  QRect frame(QPoint(), size());
  frame.moveCenter(available.center());
  move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
}

TMain::~TMain() {
  // Runs while the form's widgets still exist, since QMainWindow deletes its children only after
  // this body.
  logic_.FormDestroy();
}

void TMain::ConnectEvents() {
  MainWindowLogic& l = logic_;
  connect(ToolButtonZelmoConnect, &QAction::triggered, this,
          [&l] { l.ToolButtonZelmoConnectClick(); });
  connect(ToolButtonZelmoDisconnect, &QAction::triggered, this,
          [&l] { l.ToolButtonZelmoDisconnectClick(); });
  connect(TabControlZelmo, &QTabBar::currentChanged, this,
          [&l](int tab) { l.TabControlZelmoChange(tab); });
  connect(CheckBoxDeletedFolder, &QCheckBox::toggled, this,
          [&l](bool checked) { l.CheckBoxDeletedFolderChange(checked); });
  connect(NewFolder, &QLineEdit::textChanged, this,
          [&l](const QString& text) { l.NewFolderChange(text.toStdString()); });
  // Programmatic changes to this box are silenced by the signal blockers in SetItems and
  // SetSelection.
  connect(NewFolderType, &QComboBox::currentIndexChanged, this,
          [&l](int index) { l.NewFolderTypeChange(index); });
  connect(ButtonNewFolder, &QPushButton::clicked, this, [&l] { l.ButtonNewFolderClick(); });
  connect(SrcFoldersScan, &QPushButton::clicked, this, [&l] { l.SrcFoldersScanClick(); });
  connect(SrcOpenFile, &QPushButton::clicked, this, [&l] { l.SrcOpenFileClick(); });
  // activated, unlike currentIndexChanged, fires only when the user chooses, so code that sets
  // these boxes never calls the logic.
  connect(SrcStores, &QComboBox::activated, this, [&l](int index) { l.SrcStoresChange(index); });
  connect(SrcFolders, &QComboBox::activated, this, [&l](int index) { l.SrcFoldersChange(index); });
  connect(SrcFoldersRead, &QPushButton::clicked, this, [&l] { l.SrcFoldersReadClick(); });
  connect(ContactsDuplicatesCheckBox, &QCheckBox::toggled, this,
          [&l](bool checked) { l.ContactsDuplicatesCheckBoxChange(checked); });
  connect(srcImportButton, &QPushButton::clicked, this, [&l] { l.srcImportButtonClick(); });
  connect(srcStopButton, &QPushButton::clicked, this, [&l] { l.srcStopButtonClick(); });
  connect(stopShortcut_, &QShortcut::activated, this, [&l] { l.srcStopButtonClick(); });
  // Both lists share one pair of handlers; ListControl tells them apart.
  for (TListBox* list : {ListBoxPersonal, ListBoxShared}) {
    connect(list, &TListBox::SelectionChange, this, [this](TListBox* sender, bool byUser) {
      const QList<QListWidgetItem*> selected = sender->selectedItems();
      // The row is -1 when nothing is selected; with several items selected, it is the row of the
      // first item in selectedItems.
      logic_.ListBoxSelectionChange(
          ListControl(sender), selected.isEmpty() ? -1 : sender->row(selected.front()), byUser);
    });
    connect(list, &TListBox::DblClick, this,
            [this](TListBox* sender) { logic_.ListBoxDblClick(ListControl(sender)); });
  }
}

void TMain::closeEvent(QCloseEvent* event) {
  // Leaving the event unaccepted keeps the window open when FormCloseQuery returns false.
  event->setAccepted(logic_.FormCloseQuery());
}

MainControl TMain::ListControl(const TListBox* list) const {
  // Any list other than ListBoxShared counts as the personal list.
  return list == ListBoxShared ? MainControl::ListBoxShared : MainControl::ListBoxPersonal;
}

// Only the two tool bar buttons are actions; every other control gives nullptr, which sends the
// setters on to Widget.
QAction* TMain::Action(MainControl control) const {
  switch (control) {
    case MainControl::ToolButtonZelmoConnect:
      return ToolButtonZelmoConnect;
    case MainControl::ToolButtonZelmoDisconnect:
      return ToolButtonZelmoDisconnect;
    default:
      return nullptr;
  }
}

QWidget* TMain::Widget(MainControl control) const {
  switch (control) {
    case MainControl::ToolButtonZelmoConnect:
    case MainControl::ToolButtonZelmoDisconnect:
      // These two are actions, not widgets; the setters reach them through Action first.
      return nullptr;
    case MainControl::TabControlZelmo:
      return TabControlZelmo;
    case MainControl::ListBoxPersonal:
      return ListBoxPersonal;
    case MainControl::ListBoxShared:
      return ListBoxShared;
    case MainControl::StatusBar:
      return StatusBar;
    case MainControl::GroupBoxFolderOptions:
      return GroupBoxFolderOptions;
    case MainControl::NewFolder:
      return NewFolder;
    case MainControl::NewFolderType:
      return NewFolderType;
    case MainControl::ButtonNewFolder:
      return ButtonNewFolder;
    case MainControl::CheckBoxDeletedFolder:
      return CheckBoxDeletedFolder;
    case MainControl::GroupBoxSources:
      return GroupBoxSources;
    case MainControl::SrcStores:
      return SrcStores;
    case MainControl::SrcFolders:
      return SrcFolders;
    case MainControl::SrcFoldersScan:
      return SrcFoldersScan;
    case MainControl::SrcOpenFile:
      return SrcOpenFile;
    case MainControl::SrcFoldersRead:
      return SrcFoldersRead;
    case MainControl::srcDataLabel:
      return srcDataLabel;
    case MainControl::srcImportButton:
      return srcImportButton;
    case MainControl::srcStopButton:
      return srcStopButton;
    case MainControl::ContactsDuplicatesCheckBox:
      return ContactsDuplicatesCheckBox;
    case MainControl::ImportProgressBar:
      return ImportProgressBar;
  }
  return nullptr;
}

void TMain::SetText(MainControl control, const std::string& text) {
  if (QAction* action = Action(control)) {
    action->setText(Q(text));
    return;
  }
  QWidget* widget = Widget(control);
  // The casts are tried in order. A control of any other type, such as the tab bar, a combo box or
  // the progress bar, ignores the text.
  if (auto* status = qobject_cast<QStatusBar*>(widget)) {
    status->showMessage(Q(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(Q(text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // Blocking stops textChanged from sending the code's own text back to NewFolderChange.
    const QSignalBlocker blocker(edit);
    edit->setText(Q(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // QAbstractButton covers push buttons and check boxes alike.
    button->setText(Q(text));
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(Q(text));
  }
}

void TMain::SetEnabled(MainControl control, bool enabled) {
  if (QAction* action = Action(control)) {
    action->setEnabled(enabled);
  } else {
    // Relies on Widget returning a widget for every control that is not an action.
    Widget(control)->setEnabled(enabled);
  }
}

void TMain::SetVisible(MainControl control, bool visible) {
  if (QAction* action = Action(control)) {
    action->setVisible(visible);
  } else {
    Widget(control)->setVisible(visible);
  }
}

void TMain::SetItems(MainControl control, const std::vector<std::string>& items) {
  QWidget* widget = Widget(control);
  // Signals stay blocked for the whole refill, so clearing and adding items reach no handler.
  const QSignalBlocker blocker(widget);
  if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
    while (tabs->count() > 0) {
      tabs->removeTab(0);
    }
    for (const std::string& item : items) {
      tabs->addTab(Q(item));
    }
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    list->clear();
    for (const std::string& item : items) {
      list->addItem(Q(item));
    }
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    box->clear();
    for (const std::string& item : items) {
      box->addItem(Q(item));
    }
    // A refilled combo box starts with nothing chosen.
    box->setCurrentIndex(-1);
  }
}

void TMain::SetSelection(MainControl control, int index) {
  QWidget* widget = Widget(control);
  const QSignalBlocker blocker(widget);
  if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
    tabs->setCurrentIndex(index);
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    // A negative index clears the selection; otherwise setCurrentRow makes that row current and
    // selects it.
    if (index < 0) {
      list->clearSelection();
    } else {
      list->setCurrentRow(index);
    }
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    box->setCurrentIndex(index);
  } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    // For a check box, 1 means checked and any other index means unchecked.
    check->setChecked(index == 1);
  }
}

void TMain::SetProgressMaximum(int maximum) {
  // A maximum of 0 would turn Qt's bar into a busy indicator; raising it to 1 keeps a plain bar
  // even for an empty import.
  ImportProgressBar->setMaximum(std::max(maximum, 1));
}

void TMain::SetProgressPosition(int position) {
  ImportProgressBar->setValue(position);
}

void TMain::Repaint() {
  // repaint draws at once instead of waiting for the event loop, so changes show while this thread
  // is busy.
  repaint();
}

std::optional<ConnectFields> TMain::ShowConnectDialog() {
  // With no dialog set, or when the user cancels, the result is nullopt; the dialog keeps its
  // fields between calls.
  if (Connect == nullptr || Connect->exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return ConnectFields{Connect->ssl->currentText().toStdString(),
                       Connect->domain->text().toStdString(), Connect->uri->text().toStdString(),
                       Connect->User->text().toStdString(),
                       Connect->Password->text().toStdString()};
}

void TMain::RunOnWorker(const std::function<void()>& work) {
  QEventLoop loop;
  // `work` throws nothing: the logic carries its failure back to this thread.
  std::thread worker([&] {
    work();
    // The quit is queued so it runs on the loop's thread; if the work ends before exec starts, the
    // posted quit still ends the loop once it runs.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // Until the worker posts quit, this loop keeps the window painting and runs the calls the worker
  // sends through CallOnWindowThread.
  loop.exec();
  worker.join();
}

void TMain::CallOnWindowThread(const std::function<void()>& call) {
  // A call from the window thread runs directly, because a blocking queued call to the thread's
  // own objects would deadlock.
  if (QThread::currentThread() == thread()) {
    call();
    return;
  }
  // The worker waits here until the window thread has run the call; the loop in RunOnWorker is
  // what lets that happen.
  QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
}

void TMain::CloseLater() {
  // Deferred to the event loop, so close and its FormCloseQuery run only after the current handler
  // has returned.
  QTimer::singleShot(0, this, &QWidget::close);
}

}  // namespace ravlen
