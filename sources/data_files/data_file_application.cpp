/*
 * Public entry points for Outlook data files that compile whether or not the data-file reader is
 * built in. With RAVLEN_OUTLOOK_DATA_FILES defined, each one forwards to the data_files namespace;
 * otherwise each answers as if no file could be read.
 */
#include "sources/data_files/data_file_application.h"

#ifdef RAVLEN_OUTLOOK_DATA_FILES
#include "sources/data_files/data_file.h"
#include "sources/data_files/data_file_objects.h"
#include "sources/data_files/pff_handles.h"
#endif

namespace ravlen {

std::optional<std::string> PasswordFromTerminal([[maybe_unused]] const std::string& path) {
#ifdef RAVLEN_OUTLOOK_DATA_FILES
  return data_files::PasswordFromTerminal(path);
#else
  return std::nullopt;
#endif
}

bool IsOutlookDataFile([[maybe_unused]] const std::string& path) {
#ifdef RAVLEN_OUTLOOK_DATA_FILES
  return data_files::HasDataFileSignature(path);
#else
  return false;
#endif
}

Result<AutomationObjectPtr> CreateDataFileApplication(
    const std::string& path, [[maybe_unused]] const PasswordSource& password) {
#ifdef RAVLEN_OUTLOOK_DATA_FILES
  try {
    return data_files::OpenOutlookDataFile(path, password);
  } catch (const data_files::DataFileError& e) {
    using Why = data_files::DataFileError::Kind;
    // Maps the reader's failure kinds onto the public ones: a wrong password becomes Refused, an
    // unreadable file becomes File, and every other kind (not a data file, damaged) becomes Data.
    // The message is passed on as it stands.
    const ErrorKind kind = e.kind() == Why::WrongPassword ? ErrorKind::Refused
                           : e.kind() == Why::Unreadable  ? ErrorKind::File
                                                          : ErrorKind::Data;
    return Fail(kind, e.Message());
  }
#else
  return Fail(ErrorKind::File, "Outlook data files cannot be read by this build: \"" + path + "\"");
#endif
}

}  // namespace ravlen
