// The import run, started from the window. The run talks only to the server, so it works on a
// worker that the view provides while the window stays usable; what it shows and asks is carried
// over to the window's thread, and the worker waits for each, so the order stays and a
// question's answer comes back. Outlook is never called from the worker.

#include <exception>

#include "core/import_run.h"
#include "core/main_window_logic.h"

#include "core/import_target.h"

namespace ravlen {

class MainWindowLogic::ViewImportProgress : public ImportProgress {
 public:
  explicit ViewImportProgress(MainWindowLogic& logic) : logic_(logic), view_(logic.view_) {}

  void SetStatusText(const std::string& text) override {
    OnWindowThread([&] { logic_.SetStatusText(text); });
  }
  void SetProgressMaximum(std::int32_t maximum) override {
    OnWindowThread([&] { view_.SetProgressMaximum(maximum); });
  }
  void SetProgressPosition(std::int32_t position) override {
    OnWindowThread([&] { logic_.SetProgressPosition(position); });
  }
  void StepProgress() override {
    OnWindowThread([&] { logic_.SetProgressPosition(logic_.progressPosition_ + 1); });
  }
  void ShowMessage(const std::string& text) override {
    OnWindowThread([&] { view_.ShowBox(BoxKind::Message, "", text); });
  }
  void EntryFailed(std::size_t, const std::string&, const std::string& text,
                   bool showBox) override {
    if (showBox) {
      OnWindowThread([&] { view_.ShowBox(BoxKind::Message, "", text); });
    }
  }
  void ShowInformation(const std::string& caption, const std::string& text) override {
    OnWindowThread([&] { view_.ShowBox(BoxKind::Information, caption, text); });
  }
  bool ConfirmSilentMode(const std::string& text) override {
    bool ok = false;
    OnWindowThread(
        [&] { ok = view_.Ask("", text, QuestionButtons::OkCancel) == DialogAnswer::Ok; });
    return ok;
  }
  // The window handles its events all the time the run works.
  void ProcessPendingEvents() override {}
  std::optional<std::string> ChooseLogFile(const std::string& suggestedName) override {
    std::optional<std::string> path;
    OnWindowThread([&] {
      path = view_.ChooseSaveFile(kLogSaveTitle, suggestedName, "log");
      if (path) {
        chosen_ = *path;
      }
    });
    return path;
  }
  bool StopRequested() override { return logic_.stopRequested_; }
  RerunChoice ChooseRerun(const RerunQuestion& question) override {
    DialogAnswer answer = DialogAnswer::Cancel;
    OnWindowThread([&] {
      answer = view_.Ask(kRerunCaption, RerunQuestionText(question), QuestionButtons::YesNoCancel);
    });
    switch (answer) {
      case DialogAnswer::Yes:
        return RerunChoice::SkipImported;
      case DialogAnswer::No:
        return RerunChoice::SendAll;
      default:
        return RerunChoice::Cancel;
    }
  }
  // The log names them.
  void EntrySkipped(std::size_t, const std::string&) override {}
  void ShowNote(const std::string&) override {}

  // The file name chosen last in this run, if any.
  const std::optional<std::string>& Chosen() const { return chosen_; }

 private:
  void OnWindowThread(const std::function<void()>& call) { view_.CallOnWindowThread(call); }

  MainWindowLogic& logic_;
  MainWindowView& view_;
  std::optional<std::string> chosen_;
};

void MainWindowLogic::srcImportButtonClick() {
  Guarded([this] {
    if (Usable(MainControl::srcImportButton)) {
      ImportClicked();
    }
  });
}

void MainWindowLogic::srcStopButtonClick() {
  Guarded([this] {
    if (!importing_) {
      return;
    }
    stopRequested_ = true;
    // A call that still waits for the server is cut now rather than after its time-out.
    ServerCancel();
  });
}

void MainWindowLogic::ImportClicked() {
  std::string target;
  if (personalRow_ >= 0) {
    CheckTarget(PersonalContainers_, static_cast<std::size_t>(personalRow_), tab_,
                ContainerType::Personal);
    target = PersonalContainers_.at(static_cast<std::size_t>(personalRow_)).id;
  } else if (sharedRow_ >= 0) {
    CheckTarget(SharedContainers_, static_cast<std::size_t>(sharedRow_), tab_,
                ContainerType::Shared);
    target = SharedContainers_.at(static_cast<std::size_t>(sharedRow_)).id;
  }
  if (!target.empty() && ItemList_.empty()) {
    view_.ShowBox(BoxKind::Information, kNoTargetCaption, kNothingReadText);
    return;
  }
  RunImport(target);
}

void MainWindowLogic::RunImport(const std::string& targetContainerId) {
  ViewImportProgress progress(*this);
  ImportOptions options;
  options.tab = tab_;
  options.TargetContainerId = targetContainerId;
  options.duplicateCheck = !duplicatesIgnored_;
  options.logFileName = logFileName_;
  options.journal = options_.journal;
  options.serverAddress = serverAddress_;

  auto showLock = [this] {
    for (int i = 0; i < kMainControlCount; ++i) {
      ShowEnabled(static_cast<MainControl>(i));
    }
    view_.SetVisible(MainControl::srcStopButton, importing_);
    view_.SetVisible(MainControl::srcImportButton, !importing_);
  };
  importing_ = true;
  stopRequested_ = false;
  showLock();
  std::exception_ptr failure;
  view_.RunOnWorker([&] {
    try {
      ServerImport(progress, options);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  importing_ = false;
  showLock();

  if (stopRequested_) {
    ServerRearm();
  }
  if (progress.Chosen()) {
    logFileName_ = *progress.Chosen();
  }
  if (closeAfterImport_) {
    closeAfterImport_ = false;
    view_.CloseLater();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace ravlen
