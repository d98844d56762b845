#pragma once

// A reader progress for runs that nobody watches: it shows nothing and keeps the texts of the
// items that could not be read, and the notes of those left out.

#include <string>
#include <vector>

#include "reader/outlook.h"

namespace ravlen::test {

class ItemErrorsProgress : public ReaderProgress {
 public:
  void SetStatusText(const std::string&) override {}
  void SetProgressMaximum(std::int32_t) override {}
  void SetProgressPosition(std::int32_t) override {}
  void StepProgress() override {}
  void RepaintMainWindow() override {}
  void ShowItemError(const std::string& text) override { errors.push_back(text); }
  void ShowItemNote(const std::string& text) override { notes.push_back(text); }

  std::vector<std::string> errors;
  std::vector<std::string> notes;
};

}  // namespace ravlen::test
