#include "sources/mailbox/mailbox_application.h"

#include <filesystem>
#include <string>
#include <system_error>

#ifdef RAVLEN_OUTLOOK_DATA_FILES
#include "sources/data_files/data_file.h"
#include "sources/data_files/data_file_objects.h"
#include "sources/data_files/pff_handles.h"
#endif
#include "base/errors.h"
#include "sources/mailbox/mailbox_file.h"
#include "sources/mailbox/mailbox_objects.h"

namespace ravlen {

namespace {

std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string DemoMailboxPath(const std::string& programDirectory) {
  if (!programDirectory.empty()) {
    std::filesystem::path program = standin::PathFromUtf8(programDirectory);
    if (!program.has_filename()) {
      program = program.parent_path();  // written with a trailing separator
    }
    const std::filesystem::path installed =
        program.parent_path() / "share" / "ravlen" / "demo" / "mailbox.json";
    std::error_code error;
    if (std::filesystem::is_regular_file(installed, error)) {
      return ToUtf8(installed);
    }
  }
  return RAVLEN_SOURCE_DEMO_MAILBOX;
}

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

AutomationObjectPtr CreateMailboxApplication(const std::string& mailboxPath) {
  return standin::MakeApplication(standin::LoadMailbox(mailboxPath));
}

AutomationObjectPtr CreateDataFileApplication(const std::string& path,
                                              [[maybe_unused]] const PasswordSource& password) {
#ifdef RAVLEN_OUTLOOK_DATA_FILES
  try {
    return data_files::OpenOutlookDataFile(path, password);
  } catch (const data_files::DataFileError& e) {
    if (e.kind() == data_files::DataFileError::Kind::WrongPassword) {
      throw EPasswordRefused(e.Message());
    }
    throw;
  }
#else
  throw EOleException("Outlook data files cannot be read by this build: \"" + path + "\"");
#endif
}

std::uint64_t MailboxCallCount(const AutomationObjectPtr& object) {
  return standin::CallCount(object);
}

void ResetMailboxCallCount(const AutomationObjectPtr& object) {
  standin::ResetCallCount(object);
}

}  // namespace ravlen
