#pragma once

#include "gui/qt/dialogs.h"
#include "reader/outlook.h"

namespace ravlen {

class TMain;

// What the Outlook reader shows, in the main window: the status bar, the progress bar, an
// immediate repaint, and an error box per item that could not be read. Called on the GUI thread
// only; no other input is handled while a folder is read.
class WindowReaderProgress : public ReaderProgress {
 public:
  WindowReaderProgress(TMain& window, Dialogs& dialogs) : window_(window), dialogs_(dialogs) {}
  void SetStatusText(const std::string& text) override;
  void SetProgressMaximum(std::int32_t maximum) override;
  void SetProgressPosition(std::int32_t position) override;
  void StepProgress() override;
  void RepaintMainWindow() override;
  void ShowItemError(const std::string& text) override;

 private:
  TMain& window_;
  Dialogs& dialogs_;
};

}  // namespace ravlen
