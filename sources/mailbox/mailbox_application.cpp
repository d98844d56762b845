/*
 * Finds the demo mailbox file relative to a program's folder, falling back to a path fixed at
 * build time, and builds an Application object by loading a mailbox file and handing the loaded,
 * shared mailbox to the object layer, returning any load failure unchanged.
 */
#include "sources/mailbox/mailbox_application.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "base/environment.h"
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
    std::filesystem::path program = PathFromUtf8(programDirectory);
    if (!program.has_filename()) {
      // A path ending in a separator has an empty filename, so this only drops the separator:
      // "/opt/x/bin/" becomes "/opt/x/bin".
      program = program.parent_path();  // written with a trailing separator
    }
    for (const std::filesystem::path& candidate :
         {program.parent_path() / "share" / "ravlen" / "demo" / "mailbox.json",
          program / "demo" / "mailbox.json"}) {
      // The error_code overload makes an unreadable candidate count as absent instead of throwing.
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error)) {
        return ToUtf8(candidate);
      }
    }
  }
  return RAVLEN_SOURCE_DEMO_MAILBOX;
}

Result<AutomationObjectPtr> CreateMailboxApplication(const std::string& mailboxPath) {
  Result<std::shared_ptr<const mailbox::Mailbox>> loaded = mailbox::LoadMailbox(mailboxPath);
  if (!loaded) {
    return loaded.failure();
  }
  return mailbox::MakeApplication(std::move(loaded).value());
}

}  // namespace ravlen
