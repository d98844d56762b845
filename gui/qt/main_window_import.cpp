// The import run, started from the window. The run talks only to the server, so it runs on a
// worker thread and the window stays usable while a call waits; what it shows and asks is
// carried over to the GUI thread. Outlook is never called from the worker.

#include <QEventLoop>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "core/import_run.h"
#include "gui/qt/main_window.h"

namespace ravlen {
namespace {

constexpr const char* kLogSaveTitle = "Log-Datei sichern als";
constexpr const char* kNothingReadText =
    "Es wurden noch keine Daten eingelesen. Bitte lesen Sie zuerst einen Outlook-Ordner ein!";

// Disables the controls that could change the item list, the server client, the target or the
// tab while a run uses them, and gives each its state back afterwards.
class ControlsLockedForRun {
 public:
  explicit ControlsLockedForRun(TMain& w) {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             w.TabControlZelmo, w.ListBoxPersonal, w.ListBoxShared, w.GroupBoxFolderOptions,
             w.SrcStores, w.SrcFolders, w.SrcFoldersScan, w.SrcFoldersRead, w.srcImportButton,
             w.ContactsDuplicatesCheckBox}) {
      widgets_.push_back({widget, TMain::EnabledItself(widget)});
      widget->setEnabled(false);
    }
    for (QAction* action : {w.ToolButtonZelmoConnect, w.ToolButtonZelmoDisconnect}) {
      actions_.push_back({action, action->isEnabled()});
      action->setEnabled(false);
    }
  }
  ~ControlsLockedForRun() {
    for (const auto& [widget, enabled] : widgets_) {
      widget->setEnabled(enabled);
    }
    for (const auto& [action, enabled] : actions_) {
      action->setEnabled(enabled);
    }
  }
  ControlsLockedForRun(const ControlsLockedForRun&) = delete;
  ControlsLockedForRun& operator=(const ControlsLockedForRun&) = delete;

 private:
  std::vector<std::pair<QWidget*, bool>> widgets_;
  std::vector<std::pair<QAction*, bool>> actions_;
};

}  // namespace

// The run's reports, carried to the GUI thread; the worker waits for each, so the order stays
// and a question's answer comes back to it.
class WindowImportProgress : public ImportProgress {
 public:
  WindowImportProgress(TMain& window, Dialogs& dialogs) : window_(window), dialogs_(dialogs) {}

  void SetStatusText(const std::string& text) override {
    OnGuiThread([&] { window_.SetStatusText(text); });
  }
  void SetProgressMaximum(std::int32_t maximum) override {
    OnGuiThread([&] { window_.SetProgressMaximum(maximum); });
  }
  void SetProgressPosition(std::int32_t position) override {
    OnGuiThread([&] { window_.ImportProgressBar->setValue(position); });
  }
  void StepProgress() override {
    OnGuiThread(
        [&] { window_.ImportProgressBar->setValue(window_.ImportProgressBar->value() + 1); });
  }
  void ShowMessage(const std::string& text) override {
    OnGuiThread([&] { dialogs_.ShowMessage(text); });
  }
  void EntryFailed(std::size_t, const std::string&, const std::string& text,
                   bool showBox) override {
    if (showBox) {
      OnGuiThread([&] { dialogs_.ShowMessage(text); });
    }
  }
  void ShowInformation(const std::string& caption, const std::string& text) override {
    OnGuiThread([&] { dialogs_.ShowInformation(caption, text); });
  }
  bool ConfirmSilentMode(const std::string& text) override {
    bool ok = false;
    OnGuiThread(
        [&] { ok = dialogs_.Ask("", text, QuestionButtons::OkCancel) == DialogAnswer::Ok; });
    return ok;
  }
  // The GUI thread handles its events all the time the run works.
  void ProcessPendingEvents() override {}
  std::optional<std::string> ChooseLogFile(const std::string& suggestedName) override {
    std::optional<std::string> path;
    OnGuiThread([&] {
      path = dialogs_.AskSaveFileName(kLogSaveTitle, suggestedName, "log");
      if (path) {
        chosen_ = *path;
      }
    });
    return path;
  }
  bool StopRequested() override { return window_.stopRequested_; }

  // The file name chosen last in this run, if any.
  const std::optional<std::string>& Chosen() const { return chosen_; }

 private:
  void OnGuiThread(const std::function<void()>& call) {
    if (QThread::currentThread() == window_.thread()) {
      call();
      return;
    }
    QMetaObject::invokeMethod(&window_, call, Qt::BlockingQueuedConnection);
  }

  TMain& window_;
  Dialogs& dialogs_;
  std::optional<std::string> chosen_;
};

void TMain::srcImportButtonClick() {
  std::string target;
  if (const auto personal = ListBoxPersonal->selectedItems(); !personal.isEmpty()) {
    target =
        PersonalContainers.at(static_cast<std::size_t>(ListBoxPersonal->row(personal.front()))).id;
  } else if (const auto shared = ListBoxShared->selectedItems(); !shared.isEmpty()) {
    target = SharedContainers.at(static_cast<std::size_t>(ListBoxShared->row(shared.front()))).id;
  }
  if (!target.empty() && ItemList.empty()) {
    dialogs_.ShowInformation(kNoTargetCaption, kNothingReadText);
    return;
  }
  RunImport(target);
}

void TMain::srcStopButtonClick() {
  if (!importing_) {
    return;
  }
  stopRequested_ = true;
  // A call that still waits for the server is cut now rather than after its time-out.
  Rpc->Cancel();
}

void TMain::RunImport(const std::string& targetContainerId) {
  WindowImportProgress progress(*this, dialogs_);
  ImportOptions options;
  options.tab = SelectedTab();
  options.TargetContainerId = targetContainerId;
  options.duplicateCheck = !ContactsDuplicatesCheckBox->isChecked();
  options.logFileName = logFileName_;
  ImportRun run(*Rpc, progress, options);

  std::exception_ptr failure;
  {
    const ControlsLockedForRun locked(*this);
    importing_ = true;
    stopRequested_ = false;
    srcStopButton->setVisible(true);
    srcImportButton->setVisible(false);
    stopShortcut_->setEnabled(true);

    QEventLoop loop;
    std::thread worker([&] {
      try {
        run.Run(ItemList);
      } catch (...) {
        failure = std::current_exception();
      }
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    stopShortcut_->setEnabled(false);
    srcImportButton->setVisible(true);
    srcStopButton->setVisible(false);
    importing_ = false;
  }
  if (stopRequested_) {
    Rpc->Rearm();
  }
  if (progress.Chosen()) {
    logFileName_ = *progress.Chosen();
  }
  if (closeAfterImport_) {
    closeAfterImport_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace ravlen
