/*
 * Keeps the scripted state of a dialog wrapper. Record notes a box only while scripted. The Next
 * functions pop queued answers, file names and passwords in the order the test scripted them, and
 * fall back to a default or nullopt once their queue is empty.
 */
#include "core/dialog_script.h"

namespace ravlen {

void DialogScript::SetScripted(bool scripted) {
  scripted_ = scripted;
  if (!scripted) {
    shown_.clear();
  }
}

bool DialogScript::Record(DialogKind kind, const std::string& caption, const std::string& text) {
  if (!scripted_) {
    return false;
  }
  shown_.push_back({kind, caption, text});
  return true;
}

DialogAnswer DialogScript::NextAnswer(DialogAnswer unscripted) {
  if (answers_.empty()) {
    return unscripted;
  }
  const DialogAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<std::string> DialogScript::NextFileName() {
  if (fileNames_.empty()) {
    return std::nullopt;
  }
  // A queued nullopt comes back as it is, the same result as an empty queue: a cancelled dialog.
  std::optional<std::string> path = std::move(fileNames_.front());
  fileNames_.pop_front();
  return path;
}

std::optional<std::string> DialogScript::NextPassword() {
  if (passwords_.empty()) {
    return std::nullopt;
  }
  std::optional<std::string> password = std::move(passwords_.front());
  passwords_.pop_front();
  return password;
}

std::string DialogScript::FilterText(const std::vector<FileFilter>& filters) {
  std::string text;
  for (const FileFilter& filter : filters) {
    // The ";;" goes only between filters, so one filter gives "name (patterns)" and an empty list
    // the empty text.
    text += (text.empty() ? "" : ";;") + filter.name + " (" + filter.patterns + ")";
  }
  return text;
}

}  // namespace ravlen
