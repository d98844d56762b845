#pragma once

// The main window: the form and a thin view over the window's logic in core/. It forwards every
// event to MainWindowLogic and draws what the logic tells it; boxes and dialogs go through
// Dialogs, so tests can answer them.

#include <QMainWindow>

#include "core/main_window_dialogs.h"
#include "core/main_window_logic.h"
#include "gui/qt/dialogs.h"
#include "gui/qt/list_box.h"
#include "ui_main_window.h"

class QShortcut;

namespace ravlen {

class TConnect;

class TMain : public QMainWindow, public Ui::TMain, private DialogsView {
  Q_OBJECT
 public:
  explicit TMain(Dialogs& dialogs, MainWindowOptions options = {}, QWidget* parent = nullptr);
  ~TMain() override;
  TMain(const TMain&) = delete;
  TMain& operator=(const TMain&) = delete;

  // The connection dialog, created after the window and shown at each connection attempt.
  void SetConnectDialog(TConnect* connect) { Connect = connect; }
  // Where the next scan of the Outlook stores connects to.
  void SetOutlookSource(std::optional<OutlookSource> source) {
    logic_.SetOutlookSource(std::move(source));
  }

  MainWindowLogic& Logic() { return logic_; }
  const MainWindowLogic& Logic() const { return logic_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ConnectEvents();
  void PlaceOnScreen();
  QWidget* Widget(MainControl control) const;
  QAction* Action(MainControl control) const;
  MainControl ListControl(const TListBox* list) const;

  // MainWindowView; the boxes and dialogs are DialogsView's.
  void SetText(MainControl control, const std::string& text) override;
  void SetEnabled(MainControl control, bool enabled) override;
  void SetVisible(MainControl control, bool visible) override;
  void SetItems(MainControl control, const std::vector<std::string>& items) override;
  void SetSelection(MainControl control, int index) override;
  // A maximum of 0 would turn the bar into a busy indicator; it shows an empty bar instead.
  void SetProgressMaximum(int maximum) override;
  void SetProgressPosition(int position) override;
  void Repaint() override;
  std::optional<ConnectFields> ShowConnectDialog() override;
  void RunOnWorker(const std::function<void()>& work) override;
  void CallOnWindowThread(const std::function<void()>& call) override;
  void CloseLater() override;

  Dialogs& dialogs_;
  TConnect* Connect = nullptr;
  QShortcut* stopShortcut_ = nullptr;
  MainWindowLogic logic_;
};

}  // namespace ravlen
