#pragma once

// A MainWindowView in memory: it keeps what the window's logic told it per control, records the
// boxes and dialogs in order, answers them from a script, and runs the import's worker on a
// real thread while this thread carries out what the worker hands over, as a window's event
// loop would.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/main_window_view.h"

namespace ravlen::test {

class ScriptedMainView : public MainWindowView {
 public:
  void SetText(MainControl control, const std::string& text) override;
  void SetEnabled(MainControl control, bool enabled) override;
  void SetVisible(MainControl control, bool visible) override;
  void SetItems(MainControl control, const std::vector<std::string>& items) override;
  void SetSelection(MainControl control, int index) override;
  void SetProgressMaximum(int maximum) override { progressMaximum = maximum; }
  void SetProgressPosition(int position) override { progressPosition = position; }
  void Repaint() override { ++repaints; }
  DialogAnswer ShowBox(BoxKind kind, const std::string& caption, const std::string& text) override;
  DialogAnswer Ask(const std::string& caption, const std::string& text,
                   QuestionButtons buttons) override;
  std::optional<ConnectFields> ShowConnectDialog() override;
  std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& fileName,
                                            const std::string& defaultSuffix) override;
  std::optional<std::string> ChooseOpenFile(const std::string& title,
                                            const std::vector<FileFilter>& filters) override;
  std::optional<std::string> AskPassword(const std::string& caption,
                                         const std::string& text) override;
  void RunOnWorker(const std::function<void()>& work) override;
  void CallOnWindowThread(const std::function<void()>& call) override;
  void CloseLater() override { ++closeRequests; }

  // What the logic set last, per control (enabled and visible: true until told otherwise).
  std::string Text(MainControl control) const;
  bool Enabled(MainControl control) const;
  bool Visible(MainControl control) const;
  std::vector<std::string> Items(MainControl control) const;
  int Selection(MainControl control) const;

  // The script: answers to questions and item error boxes (without one: No, Cancel or OK), file
  // names for the save dialog (without one: cancelled), the connection dialog's fields
  // (nullopt: cancelled).
  std::deque<DialogAnswer> answers;
  std::deque<std::optional<std::string>> fileNames;
  // Passwords for the password dialog (without one: cancelled).
  std::deque<std::optional<std::string>> passwords;
  std::optional<ConnectFields> connectFields;
  // Called when the connection dialog opens, before it answers: a test's way to make a handler
  // fail.
  std::function<void()> onConnectDialog;
  // Called on this thread with every status text, while the logic waits for the view.
  std::function<void(const std::string&)> onStatus;

  // "message||text", "information|caption|text", "error||text", "item error||text",
  // "question|caption|text", "save|title|file name", "open|title|filters",
  // "password|caption|text", in order.
  std::vector<std::string> shown;
  std::vector<std::string> statuses;
  int progressMaximum = -1;
  int progressPosition = -1;
  int repaints = 0;
  int closeRequests = 0;
  int connectDialogs = 0;
  int workerRuns = 0;
  // Calls handed over from the worker to this thread.
  int handedOver = 0;

 private:
  std::map<MainControl, std::string> text_;
  std::map<MainControl, bool> enabled_;
  std::map<MainControl, bool> visible_;
  std::map<MainControl, std::vector<std::string>> items_;
  std::map<MainControl, int> selection_;

  // The worker's hand-over to this thread.
  struct Handover;
  Handover* handover_ = nullptr;
  std::thread::id windowThread_ = std::this_thread::get_id();
};

}  // namespace ravlen::test
