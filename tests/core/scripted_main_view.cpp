/*
 * ScriptedMainView stands in for the window: its setters store each control's state in per-control
 * maps, and its readers give a default for a control never set (empty text, enabled, visible, no
 * items, selection -1). Each dialog appends a tagged line to shown and takes its answer from a
 * queue the test fills (answers, fileNames, passwords), with a fixed fallback once the queue is
 * empty. RunOnWorker runs work on a second thread while the calling thread acts as the window's
 * event loop. Meanwhile CallOnWindowThread, called from the worker, hands a call over through the
 * shared Handover and blocks until that call has run.
 */
#include "tests/core/scripted_main_view.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace ravlen::test {

// One Handover lives on the stack of each RunOnWorker call. The mutex guards both fields, and
// changed wakes whichever side is waiting.
struct ScriptedMainView::Handover {
  std::mutex mutex;
  std::condition_variable changed;
  const std::function<void()>* call = nullptr;  // waiting to run on the window's thread
  bool workDone = false;
};

// Each status bar text is appended to statuses in order, and onStatus runs for each one.
void ScriptedMainView::SetText(MainControl control, const std::string& text) {
  text_[control] = text;
  if (control == MainControl::StatusBar) {
    statuses.push_back(text);
    if (onStatus) {
      // The hook may replace itself.
      const auto hook = onStatus;
      hook(text);
    }
  }
}

void ScriptedMainView::SetEnabled(MainControl control, bool enabled) {
  enabled_[control] = enabled;
}

void ScriptedMainView::SetVisible(MainControl control, bool visible) {
  visible_[control] = visible;
}

// New items always reset the selection to -1, as a rebuilt list in the real window has nothing
// chosen.
void ScriptedMainView::SetItems(MainControl control, const std::vector<std::string>& items) {
  items_[control] = items;
  selection_[control] = -1;
}

void ScriptedMainView::SetSelection(MainControl control, int index) {
  selection_[control] = index;
}

// kKinds is indexed by the BoxKind value, so its strings follow the enum's order. Only item-error
// boxes take from answers; every other box returns Ok and leaves the queue for later questions.
DialogAnswer ScriptedMainView::ShowBox(BoxKind kind, const std::string& caption,
                                       const std::string& text) {
  static const char* kKinds[] = {"message", "information", "error", "item error"};
  shown.push_back(std::string(kKinds[static_cast<int>(kind)]) + "|" + caption + "|" + text);
  if (kind != BoxKind::ItemError || answers.empty()) {
    return DialogAnswer::Ok;
  }
  const DialogAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

// With an empty queue, a Yes/No question hears No and any other button set hears Cancel.
DialogAnswer ScriptedMainView::Ask(const std::string& caption, const std::string& text,
                                   QuestionButtons buttons) {
  shown.push_back("question|" + caption + "|" + text);
  if (answers.empty()) {
    return buttons == QuestionButtons::YesNo ? DialogAnswer::No : DialogAnswer::Cancel;
  }
  const DialogAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<ConnectFields> ScriptedMainView::ShowConnectDialog() {
  ++connectDialogs;
  if (onConnectDialog) {
    onConnectDialog();
  }
  return connectFields;
}

// fileNames is shared with ChooseOpenFile, and the filter argument is not used.
std::optional<std::string> ScriptedMainView::ChooseSaveFile(const std::string& title,
                                                            const std::string& fileName,
                                                            const std::string&) {
  shown.push_back("save|" + title + "|" + fileName);
  if (fileNames.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> path = std::move(fileNames.front());
  fileNames.pop_front();
  return path;
}

namespace {

// An empty queue and a queued nullopt both give nullopt, which the callers take as a cancelled
// dialog.
std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue) {
  if (queue.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> next = std::move(queue.front());
  queue.pop_front();
  return next;
}

}  // namespace

// Two filters give "A (*.a);;B (*.b)": each is written as "name (patterns)", with ";;" only
// between them.
std::optional<std::string> ScriptedMainView::ChooseOpenFile(
    const std::string& title, const std::vector<FileFilter>& filters) {
  std::string text;
  for (const FileFilter& filter : filters) {
    text += (text.empty() ? "" : ";;") + filter.name + " (" + filter.patterns + ")";
  }
  shown.push_back("open|" + title + "|" + text);
  return Next(fileNames);
}

std::optional<std::string> ScriptedMainView::AskPassword(const std::string& caption,
                                                         const std::string& text) {
  shown.push_back("password|" + caption + "|" + text);
  return Next(passwords);
}

// handover_ is set before the worker starts so that its calls find the Handover, and it is cleared
// only after join.
void ScriptedMainView::RunOnWorker(const std::function<void()>& work) {
  ++workerRuns;
  Handover handover;
  handover_ = &handover;
  std::thread worker([&] {
    work();
    const std::lock_guard<std::mutex> lock(handover.mutex);
    handover.workDone = true;
    handover.changed.notify_all();
  });
  // This thread's event loop: carry out what the worker hands over until it is done.
  std::unique_lock<std::mutex> lock(handover.mutex);
  for (;;) {
    handover.changed.wait(lock, [&] { return handover.call != nullptr || handover.workDone; });
    // A pending call runs with the lock released so the worker's thread can still reach the mutex.
    // Clearing call afterwards and notifying releases the worker waiting in CallOnWindowThread.
    // The loop ends only when no call is pending and the work is done.
    if (handover.call != nullptr) {
      const std::function<void()>* call = handover.call;
      lock.unlock();
      (*call)();
      lock.lock();
      handover.call = nullptr;
      handover.changed.notify_all();
      continue;
    }
    break;
  }
  lock.unlock();
  worker.join();
  handover_ = nullptr;
}

void ScriptedMainView::CallOnWindowThread(const std::function<void()>& call) {
  if (std::this_thread::get_id() == windowThread_) {
    call();
    return;
  }
  // Any other thread calling outside RunOnWorker throws a logic_error, since no loop is running to
  // carry out its call.
  if (handover_ == nullptr) {
    throw std::logic_error("a call from another thread outside RunOnWorker");
  }
  Handover& handover = *handover_;
  std::unique_lock<std::mutex> lock(handover.mutex);
  ++handedOver;
  handover.call = &call;
  handover.changed.notify_all();
  handover.changed.wait(lock, [&] { return handover.call == nullptr; });
}

std::string ScriptedMainView::Text(MainControl control) const {
  const auto found = text_.find(control);
  return found == text_.end() ? std::string() : found->second;
}

// A control never set counts as enabled, and Visible below defaults the same way.
bool ScriptedMainView::Enabled(MainControl control) const {
  const auto found = enabled_.find(control);
  return found == enabled_.end() || found->second;
}

bool ScriptedMainView::Visible(MainControl control) const {
  const auto found = visible_.find(control);
  return found == visible_.end() || found->second;
}

std::vector<std::string> ScriptedMainView::Items(MainControl control) const {
  const auto found = items_.find(control);
  return found == items_.end() ? std::vector<std::string>() : found->second;
}

int ScriptedMainView::Selection(MainControl control) const {
  const auto found = selection_.find(control);
  return found == selection_.end() ? -1 : found->second;
}

}  // namespace ravlen::test
