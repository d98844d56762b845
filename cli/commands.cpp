#include "cli/commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "cli/journal_command.h"
#include "cli/output.h"
#if RAVLEN_CLI_SERVER_CLIENT
#include "cli/server_commands.h"
#endif
#include "base/environment.h"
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
                        TerminalProgress& progress, const InterruptRequest& interrupt) {
  progress.StopOn(&interrupt);
  try {
    session.ReadFolder(folder, items, progress);
  } catch (...) {
    progress.StopOn(nullptr);
    progress.Finish();
    throw;
  }
  progress.StopOn(nullptr);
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

// The output file of `read`: a file is written under a name of its own beside it and put in its
// place only once complete, so a read that is stopped or fails leaves the earlier file, or none.
// Anything else that exists at the name (a device, a FIFO) is written to directly.
class OutputFile {
 public:
  explicit OutputFile(const std::string& name) : name_(name), path_(PathFromUtf8(name)) {
    std::error_code error;
    const auto status = std::filesystem::status(path_, error);
    const bool replace =
        !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
    partial_ = replace ? PathFromUtf8(name + ".part") : path_;
    file_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!file_) {
      throw CommandError("cannot create the output file \"" + name + "\"", ErrorKind::File);
    }
  }
  ~OutputFile() {
    if (!done_ && partial_ != path_) {
      file_.close();
      std::error_code ignored;
      std::filesystem::remove(partial_, ignored);
    }
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return file_; }

  void Finish() {
    CheckWritten(file_, "the output file \"" + name_ + "\"");
    file_.close();
    if (!file_) {
      throw CommandError("cannot write the output file \"" + name_ + "\"", ErrorKind::File);
    }
    std::error_code error;
    if (partial_ != path_) {
      std::filesystem::rename(partial_, path_, error);
    }
    if (error) {
      throw CommandError("cannot replace the output file \"" + name_ + "\": " + error.message(),
                         ErrorKind::File);
    }
    done_ = true;
  }

 private:
  std::string name_;
  std::filesystem::path path_, partial_;
  std::ofstream file_;
  bool done_ = false;
};

int Read(OutlookSession& session, const CommandLine& line, std::ostream& out,
         const InterruptRequest& interrupt) {
  SelectStoreByName(session, line.store);
  FindFolder(session, line.store, line.folder);

  // Opened before reading, so that a wrong path costs no reading time.
  std::optional<OutputFile> file;
  if (line.output) {
    file.emplace(*line.output);
  }

  TerminalProgress progress = TerminalProgress::ForStandardError();
  TItemList items;
  const std::uint32_t itemErrors = ReadItems(session, line.folder, items, progress, interrupt);

  std::ostream& target = file ? file->stream() : out;
  for (const ItemEntry& entry : items) {
    // Told on standard error while reading; no record to print.
    if (entry.kind == ItemKind::NotImported) {
      continue;
    }
    target << FormatEntry(entry) << '\n';
  }
  if (file) {
    file->Finish();
  }
  // The output names the pictures, so a read that ends well leaves them for a look; a stopped
  // one takes them away with its session.
  session.Pictures().Keep();
  return itemErrors == 0 ? kExitOk : kExitItemsFailed;
}

}  // namespace

int RunCommand(const CommandLine& line, const OutlookSource& source, std::ostream& out,
               const InterruptRequest& interrupt) {
  if (line.command == Command::Journal) {
    return Journal(line, out);  // neither Outlook nor the server
  }
#if RAVLEN_CLI_SERVER_CLIENT
  if (line.command == Command::Containers) {
    return ListContainers(line, out, interrupt);  // the server side only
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
        return Read(session, line, out, interrupt);
#if RAVLEN_CLI_SERVER_CLIENT
      case Command::Import:
        return line.all ? ImportAll(session, line, out, interrupt)
                        : Import(session, line, out, interrupt);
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
