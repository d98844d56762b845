// The import run, started from the window. The run talks only to the server, so it works on a
// worker that the view provides while the window stays usable; what it shows and asks is carried
// over to the window's thread, and the worker waits for each, so the order stays and a
// question's answer comes back. Outlook is never called from the worker.

#include <exception>

#include "core/import_run.h"
#include "core/main_window_logic.h"

#include "core/import_target.h"

namespace ravlen {

namespace {

// When every entry arrived before: the question in Outlook items (a picture goes with its
// contact).
std::string AllImportedQuestion(const RerunQuestion& question, const TItemList& items) {
  std::size_t count = 0;
  for (const ItemEntry& entry : items) {
    count += entry.kind == ItemKind::Picture ? 0 : 1;
  }
  if (count == 1) {
    return "Der Eintrag wurde bereits am " + question.date +
           " in diesen Ordner importiert. Soll er noch einmal übertragen werden?";
  }
  return "Alle " + std::to_string(count) + " Einträge wurden bereits am " + question.date +
         " in diesen Ordner importiert. Sollen alle noch einmal übertragen werden?";
}

}  // namespace

std::string ItemSummaryText(const TItemList& items, std::size_t walked, bool stopped,
                            const RunOutcome& outcome) {
  std::size_t total = 0, arrived = 0, failed = 0, skipped = 0, leftOut = 0, handled = 0;
  std::size_t pictures = 0, picturesFailed = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const ItemEntry& entry = items[k];
    const bool failedHere = outcome.failed.contains(k);
    const bool skippedHere = outcome.skipped.contains(k);
    if (entry.kind == ItemKind::Picture) {
      // A picture belongs to the contact after it: counted as "with a picture" when both
      // arrived, since an uploaded picture whose contact failed is on no record.
      const std::size_t contact = k + 1;
      const bool contactArrived = contact < walked && !outcome.failed.contains(contact) &&
                                  !outcome.skipped.contains(contact);
      pictures += k < walked && !failedHere && !skippedHere && contactArrived ? 1 : 0;
      picturesFailed += failedHere ? 1 : 0;
      continue;
    }
    ++total;
    if (k >= walked) {
      continue;
    }
    ++handled;
    if (failedHere) {
      ++failed;
    } else if (skippedHere) {
      ++skipped;
    } else if (entry.kind == ItemKind::NotImported || entry.IsEmpty()) {
      ++leftOut;
    } else {
      ++arrived;
    }
  }
  const auto entries = [](std::size_t n, const char* one, const char* several) {
    return std::to_string(n) + (n == 1 ? one : several);
  };
  if (stopped) {
    // Only what arrived counts as imported; failures and skips are said as in a whole run.
    std::string text =
        failed + skipped == 0
            ? entries(arrived + leftOut, " Eintrag", " Einträge") + " nach Zelmo 2.0 importiert"
            : std::to_string(arrived) + " von " + entries(total, " Eintrag", " Einträgen") +
                  " nach Zelmo 2.0 importiert";
    if (failed > 0) {
      text += ", " + std::to_string(failed) + " fehlgeschlagen (siehe Protokoll)";
    }
    if (skipped > 0) {
      text += ", " + std::to_string(skipped) + " " + kSkippedText;
    }
    return text + " - abgebrochen, " + std::to_string(total - handled) + " von " +
           entries(total, " Eintrag", " Einträgen") + " nicht übertragen";
  }
  std::string text = failed + skipped + leftOut == 0
                         ? entries(total, " Eintrag", " Einträge") + " nach Zelmo 2.0 importiert"
                         : std::to_string(arrived) + " von " +
                               entries(total, " Eintrag", " Einträgen") +
                               " nach Zelmo 2.0 importiert";
  if (pictures > 0) {
    text += " (" + std::to_string(pictures) + " mit Bild)";
  }
  if (failed > 0) {
    text += ", " + std::to_string(failed) + " fehlgeschlagen (siehe Protokoll)";
  }
  if (skipped > 0) {
    text += ", " + std::to_string(skipped) + " " + kSkippedText;
  }
  if (leftOut > 0) {
    text += ", " + std::to_string(leftOut) + " nicht importiert (siehe Protokoll)";
  }
  if (picturesFailed > 0) {
    // Its contact arrived without it.
    text +=
        ", " + entries(picturesFailed, " Bild", " Bilder") + " nicht übertragen (siehe Protokoll)";
  }
  return text;
}

class MainWindowLogic::ViewImportProgress : public ImportProgress {
 public:
  explicit ViewImportProgress(MainWindowLogic& logic) : logic_(logic), view_(logic.view_) {}

  void SetStatusText(const std::string& text) override {
    if (!text.starts_with(kImportingText)) {
      // The run's summary counts list entries; the window says its own, in Outlook items.
      summary_ = text;
      return;
    }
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
  void EntryFailed(std::size_t k, const std::string&, const std::string& text,
                   bool showBox) override {
    failed_ = true;
    outcome_.failed.insert(k);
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
    // A log of notes only (a skipped distribution list, entries sent before) is offered, not
    // pressed on the person; after a failure or a stop the save dialog comes at once.
    if (!failed_ && !logic_.stopRequested_ && !notesAsked_) {
      notesAsked_ = true;
      DialogAnswer answer = DialogAnswer::No;
      OnWindowThread(
          [&] { answer = view_.Ask(kLogSaveTitle, kNotesOnlyQuestion, QuestionButtons::YesNo); });
      if (answer != DialogAnswer::Yes) {
        return std::nullopt;
      }
    }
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
    if (question.imported >= question.entries) {
      // Nothing is left to send: the only choice is all again or nothing.
      OnWindowThread([&] {
        answer = view_.Ask(kRerunCaption, AllImportedQuestion(question, logic_.ItemList_),
                           QuestionButtons::YesNo);
      });
      return answer == DialogAnswer::Yes ? RerunChoice::SendAll : RerunChoice::Cancel;
    }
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
  // No is the safe answer: without the journal a second run sends everything again.
  bool ConfirmWithoutJournal(const std::string& reason) override {
    DialogAnswer answer = DialogAnswer::No;
    OnWindowThread([&] {
      answer = view_.Ask(kRerunCaption,
                         "Das Importjournal kann nicht benutzt werden: " + reason +
                             "\r\n\r\nOhne Journal überträgt ein erneuter Import alle Einträge "
                             "noch einmal. Trotzdem ohne Journal importieren?",
                         QuestionButtons::YesNo);
    });
    return answer == DialogAnswer::Yes;
  }
  // The log names them.
  void EntrySkipped(std::size_t k, const std::string&) override { outcome_.skipped.insert(k); }
  void ShowNote(const std::string&) override {}

  // The file name chosen last in this run, if any.
  const std::optional<std::string>& Chosen() const { return chosen_; }
  // The run's own summary, and which entries failed or were skipped.
  const std::optional<std::string>& RunSummary() const { return summary_; }
  const RunOutcome& Outcome() const { return outcome_; }

 private:
  // What the call throws on the window's thread is raised again here, on the worker.
  void OnWindowThread(const std::function<void()>& call) {
    std::exception_ptr failure;
    view_.CallOnWindowThread([&] {
      try {
        call();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) {
      std::rethrow_exception(failure);
    }
  }

  MainWindowLogic& logic_;
  MainWindowView& view_;
  std::optional<std::string> chosen_;
  std::optional<std::string> summary_;
  RunOutcome outcome_;
  bool failed_ = false;
  bool notesAsked_ = false;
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
  const bool shared = personalRow_ < 0 && sharedRow_ >= 0;
  const int row = shared ? sharedRow_ : personalRow_;
  if (row >= 0) {
    const ContainerList& containers = shared ? SharedContainers_ : PersonalContainers_;
    const ContainerPair& container = containers.at(static_cast<std::size_t>(row));
    try {
      CheckTarget(containers, static_cast<std::size_t>(row), SelectedKind(),
                  shared ? ContainerType::Shared : ContainerType::Personal);
    } catch (const ETargetError&) {
      // The rule's own message is the command line's; the window says it in its words.
      view_.ShowBox(BoxKind::Information, kNoTargetCaption,
                    "Der Ordner \"" + container.name + "\" " +
                        (container.deleted ? "ist gelöscht" : "nimmt keine neuen Einträge an") +
                        ". Bitte wählen Sie einen anderen Ordner als Ziel.");
      return;
    }
    target = container.id;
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
  options.tab = SelectedKind();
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
  std::optional<ImportSummary> summary;
  view_.RunOnWorker([&] {
    try {
      summary = ServerImport(progress, options);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  importing_ = false;
  showLock();
  if (summary && summary->started && !summary->declined) {
    SetStatusText(
        ItemSummaryText(ItemList_, summary->walked, summary->stopped, progress.Outcome()));
  } else if (progress.RunSummary()) {
    SetStatusText(*progress.RunSummary());
  }

  if (summary && summary->busy) {
    view_.ShowBox(BoxKind::Information, kRerunCaption,
                  "In diesen Ordner läuft bereits ein anderer Import. Es wurde nichts "
                  "übertragen; bitte warten Sie, bis er beendet ist.");
  }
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
