/*
 * ScriptedImport answers the ImportProgress callbacks for tests: each callback stores its latest
 * value in a public field and passes a tagged text to Record, so a test can check both the final
 * state and the order of what a run showed. Questions are answered from queues the test fills
 * beforehand, with a fixed default once a queue is empty. With recordEvents off, only the events
 * and messages lists stop growing; counters, status, position and the failure, skip, note and
 * error-box lists are still kept.
 */
#include "tests/core/scripted_import.h"

namespace ravlen::test {

// Every event string passes through here, so one flag silences the whole event log.
void ScriptedImport::Record(std::string event) {
  if (recordEvents) {
    events.push_back(std::move(event));
  }
}

void ScriptedImport::SetStatusText(const std::string& text) {
  status = text;
  Record("status:" + text);
}

void ScriptedImport::SetProgressMaximum(std::int32_t value) {
  maximum = value;
  Record("max:" + std::to_string(value));
}

void ScriptedImport::SetProgressPosition(std::int32_t value) {
  position = value;
  Record("pos:" + std::to_string(value));
}

void ScriptedImport::StepProgress() {
  ++position;
  Record("step");
}

void ScriptedImport::ShowMessage(const std::string& text) {
  if (recordEvents) {
    messages.push_back(text);
  }
  Record("box:" + text);
}

// Each failure lands in failed as "k:name:text", but only one with showBox goes to errorBoxes, and
// its "error:" event comes before the "failed:" event.
void ScriptedImport::EntryFailed(std::size_t k, const std::string& name, const std::string& text,
                                 bool showBox) {
  if (showBox) {
    errorBoxes.push_back(text);
    Record("error:" + text);
  }
  failed.push_back(std::to_string(k) + ":" + name + ":" + text);
  Record("failed:" + std::to_string(k) + ":" + name);
}

void ScriptedImport::ShowInformation(const std::string& caption, const std::string& text) {
  Record("info:" + caption + "|" + text);
}

// Each call is counted, and the text is not used. With silentAnswers {false}, the first call
// returns false and every later one returns true.
bool ScriptedImport::ConfirmSilentMode(const std::string&) {
  ++questions;
  Record("ask");
  if (silentAnswers.empty()) {
    return true;
  }
  const bool answer = silentAnswers.front();
  silentAnswers.pop_front();
  return answer;
}

// The hook sees the count before it is raised, so the first call passes 0 and the second passes 1.
void ScriptedImport::ProcessPendingEvents() {
  Record("events");
  if (onPendingEvents) {
    onPendingEvents(pending);
  }
  ++pending;
}

std::optional<std::string> ScriptedImport::ChooseLogFile(const std::string& suggestedName) {
  ++logQuestions;
  Record("log?:" + suggestedName);
  if (logChoices.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> choice = logChoices.front();
  logChoices.pop_front();
  return choice;
}

// position starts at -1, and the check for a negative value keeps the cast from turning -1 into a
// huge size. With stopAfter 3, the stop comes once position reaches 3.
bool ScriptedImport::StopRequested() {
  return stopAfter && position >= 0 && static_cast<std::size_t>(position) >= *stopAfter;
}

// The last question is kept for inspection, and every call returns the same rerunChoice.
RerunChoice ScriptedImport::ChooseRerun(const RerunQuestion& question) {
  rerunQuestion = question;
  Record("rerun?:" + RerunQuestionText(question));
  return rerunChoice;
}

void ScriptedImport::EntrySkipped(std::size_t k, const std::string& name) {
  skipped.push_back(std::to_string(k) + ":" + name);
  Record("skipped:" + std::to_string(k) + ":" + name);
}

void ScriptedImport::ShowNote(const std::string& text) {
  notes.push_back(text);
  Record("note:" + text);
}

}  // namespace ravlen::test
