#include "sources/mailbox/mailbox_application.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#ifdef RAVLEN_OUTLOOK_DATA_FILES
#include "sources/data_files/data_file.h"
#include "sources/data_files/data_file_objects.h"
#endif
#include "sources/mailbox/mailbox_file.h"
#include "sources/mailbox/mailbox_objects.h"

#ifdef _WIN32
#include <windows.h>

#include "base/utf8_win.h"
#endif

namespace ravlen {

namespace {

std::optional<std::string>& MailboxForRun() {
  static std::optional<std::string> path;
  return path;
}

std::optional<std::string> EnvironmentMailbox() {
#ifdef _WIN32
  // The narrow environment is in the ANSI code page, which cannot hold every path.
  const wchar_t* value = _wgetenv(L"RAVLEN_MAILBOX");
  if (value == nullptr || *value == L'\0') {
    return std::nullopt;
  }
  return WideToUtf8(value);
#else
  const char* value = std::getenv("RAVLEN_MAILBOX");
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
#endif
}

std::filesystem::path ExecutableDirectory() {
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD size = GetModuleFileNameW(nullptr, buffer, 32768);
  if (size == 0 || size >= 32768) {
    return {};
  }
  return std::filesystem::path(buffer).parent_path();
#else
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
#endif
}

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

void SetMailboxPath(std::optional<std::string> path) {
  MailboxForRun() = std::move(path);
}

std::string MailboxPath() {
  if (MailboxForRun()) {
    return *MailboxForRun();
  }
  if (auto fromEnvironment = EnvironmentMailbox()) {
    return *fromEnvironment;
  }
  return DemoMailboxPath(ToUtf8(ExecutableDirectory()));
}

bool MailboxChosen() {
#ifdef _WIN32
  return MailboxForRun().has_value() || EnvironmentMailbox().has_value();
#else
  return true;
#endif
}

AutomationObjectPtr CreateMailboxApplication(const std::string& mailboxPath) {
#ifdef RAVLEN_OUTLOOK_DATA_FILES
  // A PST or OST file is told by its signature; anything else is read as a JSON mailbox.
  if (data_files::HasDataFileSignature(mailboxPath)) {
    return data_files::OpenOutlookDataFile(mailboxPath);
  }
#endif
  return standin::MakeApplication(standin::LoadMailbox(mailboxPath));
}

std::uint64_t MailboxCallCount() {
  return standin::CallCount();
}

void ResetMailboxCallCount() {
  standin::ResetCallCount();
}

}  // namespace ravlen
