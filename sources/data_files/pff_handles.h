#pragma once

// Owning handles and checked calls for libpff. Every library call goes through Check, which
// turns a failure into a DataFileError with the library's own explanation.
#include <libpff.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"

namespace ravlen::data_files {

// What went wrong while reading an Outlook data file; the message names the file.
class DataFileError : public EOleException {
 public:
  enum class Kind { NotDataFile, Unreadable, Damaged, WrongPassword };
  DataFileError(Kind kind, const std::string& message) : EOleException(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

struct ItemDeleter {
  void operator()(libpff_item_t* item) const;
};
using ItemHandle = std::unique_ptr<libpff_item_t, ItemDeleter>;

struct FileDeleter {
  void operator()(libpff_file_t* file) const;
};
using FileHandle = std::unique_ptr<libpff_file_t, FileDeleter>;

struct RecordSetDeleter {
  void operator()(libpff_record_set_t* set) const;
};
using RecordSetHandle = std::unique_ptr<libpff_record_set_t, RecordSetDeleter>;

struct RecordEntryDeleter {
  void operator()(libpff_record_entry_t* entry) const;
};
using RecordEntryHandle = std::unique_ptr<libpff_record_entry_t, RecordEntryDeleter>;

struct MultiValueDeleter {
  void operator()(libpff_multi_value_t* value) const;
};
using MultiValueHandle = std::unique_ptr<libpff_multi_value_t, MultiValueDeleter>;

// Collects the error of one library call and frees it.
class PffError {
 public:
  PffError() = default;
  PffError(const PffError&) = delete;
  PffError& operator=(const PffError&) = delete;
  ~PffError();
  libpff_error_t** operator&() { return &error_; }
  // The library's explanation, its last line first; empty when it gave none.
  std::string Text() const;

 private:
  libpff_error_t* error_ = nullptr;
};

// Runs a library call that reports success as 1 (and "not there" as 0 where allowed); a
// result of -1 (or 0 when not allowed) throws DataFileError(kind) with what, then the
// library's explanation. Returns the call's result.
template <typename Call>
int Check(DataFileError::Kind kind, const std::string& what, Call call, bool zeroAllowed = false) {
  PffError error;
  const int result = call(&error);
  if (result == 1 || (zeroAllowed && result == 0)) {
    return result;
  }
  const std::string detail = error.Text();
  throw DataFileError(kind, detail.empty() ? what : what + " (" + detail + ")");
}

}  // namespace ravlen::data_files
