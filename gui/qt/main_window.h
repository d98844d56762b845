#pragma once

// The main window: the server connection, the server folder panel, the Outlook source selection
// and the import run. Handlers keep their names from the form; they read the controls, call the
// core and the reader, and write the controls.

#include <QMainWindow>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/container_list.h"
#include "core/zelmo_tabs.h"
#include "gui/qt/dialogs.h"
#include "gui/qt/list_box.h"
#include "reader/outlook.h"
#include "ui_main_window.h"
#include "zelmo/client/zelmo20_rpc.h"

class QShortcut;

namespace ravlen {

class TConnect;
class WindowReaderProgress;

// What a window is set up with besides its forms: the server client's options (tests shorten
// the time-out).
struct MainWindowOptions {
  TZ20RpcOptions rpc;
};

class TMain : public QMainWindow, public Ui::TMain {
  Q_OBJECT
 public:
  explicit TMain(Dialogs& dialogs, MainWindowOptions options = {}, QWidget* parent = nullptr);
  ~TMain() override;
  TMain(const TMain&) = delete;
  TMain& operator=(const TMain&) = delete;

  // The connection dialog, created after the window and shown at each connection attempt.
  void SetConnectDialog(TConnect* connect) { Connect = connect; }

  // Handlers.
  void FormCreate();
  void FormDestroy();
  void FormCloseQuery(bool& CanClose);
  void ToolButtonZelmoConnectClick();
  void ToolButtonZelmoDisconnectClick();
  void TabControlZelmoChange();
  void CheckBoxDeletedFolderChange();
  void ListBoxSelectionChange(TListBox* sender, bool byUser);
  void ListBoxDblClick(TListBox* sender);
  void ButtonNewFolderClick();
  void SrcFoldersScanClick();
  void SrcStoresChange();
  void SrcFoldersChange();
  void SrcFoldersReadClick();
  void srcImportButtonClick();
  // Ends an import run after the entry under way, cutting a server call that still waits.
  void srcStopButtonClick();

  // The two states the window keeps no flag for. The stores list counts by its own enabled flag:
  // a disabled sources group around it does not end the session.
  bool Connected() const { return ToolButtonZelmoDisconnect->isEnabled(); }
  bool OutlookSessionOpen() const { return EnabledItself(SrcStores); }
  // A control's own enabled flag, whatever its parents say.
  static bool EnabledItself(const QWidget* widget) {
    return !widget->testAttribute(Qt::WA_ForceDisabled);
  }
  bool Importing() const { return importing_; }
  ZelmoTab SelectedTab() const { return static_cast<ZelmoTab>(TabControlZelmo->currentIndex()); }

  // State for the whole run of the program.
  std::unique_ptr<TZ20Rpc> Rpc;
  ContainerList PersonalContainers;
  ContainerList SharedContainers;
  TItemList ItemList;
  TStoreArray SourceStores;
  TFolderArray SourceFolders;

  void SetStatusText(const std::string& text);
  // A maximum of 0 would turn the bar into a busy indicator; it shows an empty bar instead.
  void SetProgressMaximum(int maximum);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class WindowImportProgress;

  void ConnectHandlers();
  // Runs a handler inside the general failure path.
  template <class Handler>
  void Guarded(Handler&& handler);
  // Replaces a folder list's lines by the names of its containers; no line is selected after.
  void SetLines(TListBox* list, const ContainerList& containers);
  bool TargetSelected() const;
  void RunImport(const std::string& targetContainerId);

  Dialogs& dialogs_;
  MainWindowOptions options_;
  TConnect* Connect = nullptr;
  std::unique_ptr<WindowReaderProgress> readerProgress_;
  QShortcut* stopShortcut_ = nullptr;
  // The log file name that the save dialog offers: the one chosen last.
  std::string logFileName_;
  bool importing_ = false;
  std::atomic<bool> stopRequested_ = false;
  bool closeAfterImport_ = false;
  bool destroyed_ = false;
};

}  // namespace ravlen
