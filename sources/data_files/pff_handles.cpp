/*
 * Frees libpff objects for the owning handles, and turns a collected libpff error into one line of
 * text for DataFileError messages.
 */
#include "sources/data_files/pff_handles.h"

#include <array>

namespace ravlen::data_files {

void ItemDeleter::operator()(libpff_item_t* item) const {
  libpff_item_free(&item, nullptr);
}

// Closes the file before freeing its handle. Errors from either call are not collected, because
// the error argument is null.
void FileDeleter::operator()(libpff_file_t* file) const {
  libpff_file_close(file, nullptr);
  libpff_file_free(&file, nullptr);
}

void RecordSetDeleter::operator()(libpff_record_set_t* set) const {
  libpff_record_set_free(&set, nullptr);
}

void RecordEntryDeleter::operator()(libpff_record_entry_t* entry) const {
  libpff_record_entry_free(&entry, nullptr);
}

void MultiValueDeleter::operator()(libpff_multi_value_t* value) const {
  libpff_multi_value_free(&value, nullptr);
}

PffError::~PffError() {
  if (error_ != nullptr) {
    libpff_error_free(&error_);
  }
}

std::string PffError::Text() const {
  if (error_ == nullptr) {
    return {};
  }
  std::array<char, 1024> buffer{};
  if (libpff_error_sprint(error_, buffer.data(), buffer.size()) < 0) {
    return {};
  }
  std::string text(buffer.data());
  // The library stacks one line per level, the innermost first; keep the first line.
  const auto end = text.find('\n');
  if (end != std::string::npos) {
    text.erase(end);
  }
  // Trailing full stops and spaces are removed so the text sits cleanly inside the parentheses
  // that Check adds; for example, "unable to read." becomes "unable to read".
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace ravlen::data_files
