/*
 * Passes the Outlook reader's reports straight to the main window on the calling thread. Status
 * text and the progress maximum go through TMain's own setters, while positions and steps go to
 * the progress bar. A repaint request repaints the window at once, and each failed item goes to
 * Dialogs::ShowItemError, whose answer is dropped.
 */
#include "gui/qt/window_reader_progress.h"

#include "gui/qt/main_window.h"

namespace ravlen {

void WindowReaderProgress::SetStatusText(const std::string& text) {
  window_.SetStatusText(text);
}

void WindowReaderProgress::SetProgressMaximum(std::int32_t maximum) {
  window_.SetProgressMaximum(maximum);
}

void WindowReaderProgress::SetProgressPosition(std::int32_t position) {
  window_.ImportProgressBar->setValue(position);
}

void WindowReaderProgress::StepProgress() {
  window_.ImportProgressBar->setValue(window_.ImportProgressBar->value() + 1);
}

void WindowReaderProgress::RepaintMainWindow() {
  window_.repaint();
}

void WindowReaderProgress::ShowItemError(const std::string& text) {
  dialogs_.ShowItemError(text);
}

}  // namespace ravlen
