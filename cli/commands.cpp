#include "cli/commands.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/output.h"
#include "cli/server_commands.h"
#include "outlook/outlook.h"
#include "platform/errors.h"
#include "platform/outlook_standin.h"

namespace ravlen::cli {
namespace {

// Ends the Outlook session however the command ends.
class OutlookSession {
 public:
  OutlookSession() {
    if (!OutlookConnect()) {
      OutlookDisconnect();
      throw CommandError("Outlook is not reachable" + WhyNotReachable());
    }
  }
  ~OutlookSession() {
    try {
      OutlookDisconnect();
    } catch (...) {
      // Nothing is left to do with a session that cannot even be ended.
    }
  }
  OutlookSession(const OutlookSession&) = delete;
  OutlookSession& operator=(const OutlookSession&) = delete;

 private:
  // OutlookConnect only says whether it worked. For the stand-in the reason is nearly always the
  // mailbox file, so it is loaded once more, on this failure path only, for its message.
  static std::string WhyNotReachable() {
    if (!StandinChosen()) {
      return ".";
    }
    const std::string path = MailboxPath();
    try {
      CreateOutlookStandin(path);
    } catch (const std::exception& e) {
      return ": " + std::string(e.what());
    }
    return ": the mailbox \"" + path + "\" does not give a usable Outlook version.";
  }
};

std::string KindName(std::int32_t kind) {
  switch (kind) {
    case kFolderKindContacts:
      return "contacts";
    case kFolderKindCalendar:
      return "calendar";
    case kFolderKindTasks:
      return "tasks";
    default:
      return "other";
  }
}

}  // namespace

void SelectStoreByName(const std::string& name) {
  std::string known;
  for (const std::string& storeId : GetStores()) {
    const std::string storeName = GetStoreName(storeId);
    if (storeName == name) {
      SelectStore(storeId);
      return;
    }
    known += (known.empty() ? "\"" : ", \"") + storeName + "\"";
  }
  throw CommandError(
      "there is no store named \"" + name + "\"" +
      (known.empty() ? std::string(" (there are no stores)") : " (stores: " + known + ")"));
}

TFolder RequireFolder(const std::string& storeName, const std::string& name) {
  std::string known;
  for (const TFolder& folder : GetFolders()) {
    if (folder.Name == name) {
      return folder;
    }
    known += (known.empty() ? "\"" : ", \"") + folder.Name + "\"";
  }
  throw CommandError(
      "the store \"" + storeName + "\" has no folder named \"" + name + "\"" +
      (known.empty() ? std::string(" (it has no folders)") : " (folders: " + known + ")"));
}

std::uint32_t ReadItems(const std::string& folder, TItemList& items, TerminalProgress& progress) {
  SetReaderProgress(&progress);
  try {
    ReadFolder(folder, items);
  } catch (...) {
    SetReaderProgress(nullptr);
    progress.Finish();
    throw;
  }
  SetReaderProgress(nullptr);
  progress.Finish();
  return progress.ItemErrors();
}

namespace {

int Stores(std::ostream& out) {
  for (const std::string& storeId : GetStores()) {
    out << GetStoreName(storeId) << '\n';
  }
  return kExitOk;
}

int Folders(const CommandLine& line, std::ostream& out) {
  SelectStoreByName(line.store);
  for (const TFolder& folder : GetFolders()) {
    out << folder.Name << '\t' << KindName(folder.Kind) << '\t' << GetItemCount(folder.Name)
        << '\n';
  }
  return kExitOk;
}

int Read(const CommandLine& line, std::ostream& out) {
  SelectStoreByName(line.store);
  RequireFolder(line.store, line.folder);

  // Opened before reading, so that a wrong path costs no reading time.
  std::ofstream file;
  if (line.output) {
    // A UTF-8 path, also where the system's narrow paths are in another code page.
    const std::u8string path(line.output->begin(), line.output->end());
    file.open(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (!file) {
      throw CommandError("cannot create the output file \"" + *line.output + "\"");
    }
  }

  TerminalProgress progress = TerminalProgress::ForStandardError();
  TItemList items;
  const std::uint32_t itemErrors = ReadItems(line.folder, items, progress);

  std::ostream& target = line.output ? file : out;
  for (const std::string& entry : items) {
    target << entry << '\n';
  }
  if (line.output) {
    CheckWritten(file, "the output file \"" + *line.output + "\"");
    file.close();
    if (!file) {
      throw CommandError("cannot write the output file \"" + *line.output + "\"");
    }
  }
  return itemErrors == 0 ? kExitOk : kExitItemsFailed;
}

}  // namespace

int RunCommand(const CommandLine& line, std::ostream& out) {
  if (line.command == Command::Containers) {
    return ListContainers(line, out);  // the server side only
  }
  OutlookSession session;
  switch (line.command) {
    case Command::Stores:
      return Stores(out);
    case Command::Folders:
      return Folders(line, out);
    case Command::Read:
      return Read(line, out);
    case Command::Import:
      return Import(line, out);
    case Command::Containers:
    case Command::None:
      break;
  }
  throw CommandError("no command given");
}

}  // namespace ravlen::cli
