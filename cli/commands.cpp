#include "cli/commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/journal_command.h"
#include "cli/output.h"
#if RAVLEN_CLI_SERVER_CLIENT
#include "cli/server_commands.h"
#endif
#include "base/errors.h"
#include "reader/outlook.h"
#include "reader/source_selection.h"

namespace ravlen::cli {
namespace {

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

std::uint32_t ReadItems(OutlookSession& session, const std::string& folder, TItemList& items,
                        TerminalProgress& progress) {
  try {
    session.ReadFolder(folder, items, progress);
  } catch (...) {
    progress.Finish();
    throw;
  }
  progress.Finish();
  return progress.ItemErrors();
}

namespace {

int Stores(OutlookSession& session, std::ostream& out) {
  for (const std::string& storeId : session.GetStores()) {
    out << session.GetStoreName(storeId) << '\n';
  }
  return kExitOk;
}

// A folder that cannot be counted is marked with the file and the reason, and the others are
// listed still.
int Folders(OutlookSession& session, const CommandLine& line, std::ostream& out) {
  SelectStoreByName(session, line.store);
  int status = kExitOk;
  for (const TFolder& folder : session.GetFolders()) {
    out << folder.Name << '\t' << KindName(folder.Kind) << '\t';
    try {
      out << session.GetItemCount(folder.Name) << '\n';
    } catch (const EItemCount& e) {
      // One cell of one line, whatever the reason holds.
      std::string reason = TerminalText(e.Reason());
      std::replace(reason.begin(), reason.end(), '\t', ' ');
      std::replace(reason.begin(), reason.end(), '\n', ' ');
      const std::string& file = session.Source().path;
      if (!file.empty() && reason.find(file) == std::string::npos) {
        reason = "\"" + file + "\": " + reason;
      }
      out << "damaged: " << reason << '\n';
      status = kExitItemsFailed;
    }
  }
  return status;
}

int Read(OutlookSession& session, const CommandLine& line, std::ostream& out) {
  SelectStoreByName(session, line.store);
  FindFolder(session, line.store, line.folder);

  // Opened before reading, so that a wrong path costs no reading time.
  std::ofstream file;
  if (line.output) {
    // A UTF-8 path, also where the system's narrow paths are in another code page.
    const std::u8string path(line.output->begin(), line.output->end());
    file.open(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (!file) {
      throw CommandError("cannot create the output file \"" + *line.output + "\"", ErrorKind::File);
    }
  }

  TerminalProgress progress = TerminalProgress::ForStandardError();
  TItemList items;
  const std::uint32_t itemErrors = ReadItems(session, line.folder, items, progress);

  std::ostream& target = line.output ? file : out;
  for (const ItemEntry& entry : items) {
    // Told on standard error while reading; no record to print.
    if (entry.kind == ItemKind::NotImported) {
      continue;
    }
    target << FormatEntry(entry) << '\n';
  }
  if (line.output) {
    CheckWritten(file, "the output file \"" + *line.output + "\"");
    file.close();
    if (!file) {
      throw CommandError("cannot write the output file \"" + *line.output + "\"", ErrorKind::File);
    }
  }
  return itemErrors == 0 ? kExitOk : kExitItemsFailed;
}

}  // namespace

int RunCommand(const CommandLine& line, const OutlookSource& source, std::ostream& out) {
  if (line.command == Command::Journal) {
    return Journal(line, out);  // neither Outlook nor the server
  }
#if RAVLEN_CLI_SERVER_CLIENT
  if (line.command == Command::Containers) {
    return ListContainers(line, out);  // the server side only
  }
#endif
  try {
    OutlookSession session(source);
    ConnectSession(session);
    switch (line.command) {
      case Command::Stores:
        return Stores(session, out);
      case Command::Folders:
        return Folders(session, line, out);
      case Command::Read:
        return Read(session, line, out);
#if RAVLEN_CLI_SERVER_CLIENT
      case Command::Import:
        return Import(session, line, out);
#else
      case Command::Import:  // refused by the command line in a build without the server client
#endif
      case Command::Containers:
      case Command::Journal:
      case Command::None:
        break;
    }
  } catch (const ESourceSelection& e) {
    throw CommandError(e.Message(), ErrorKind::Usage);
  }
  throw CommandError("no command given", ErrorKind::Usage);
}

}  // namespace ravlen::cli
