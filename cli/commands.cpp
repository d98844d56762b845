#include "cli/commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/environment.h"
#include "base/errors.h"
#include "cli/command_error.h"
#include "cli/output.h"
#include "reader/folder_path.h"
#include "reader/outlook.h"
#include "reader/source_selection.h"

namespace ravlen::cli {
namespace {

// How to read something else where Outlook itself cannot be reached.
constexpr const char* kGiveAFile =
    "; give an Outlook data file (.pst or .ost) or a mailbox file with --mailbox FILE (or in "
    "RAVLEN_MAILBOX), or --demo for the demo mailbox";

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

std::string FolderPathAsListed(OutlookSession& session, const std::string& path) {
  // A folder's own path never holds a lone backslash before "x" (a name's backslash is written
  // "\\"), so no path is another folder's listed form.
  std::optional<std::string> listed;
  bool alike = false;
  for (const TFolder& folder : session.GetFolders()) {
    if (folder.Name == path) {
      return path;
    }
    if (ColumnText(folder.Name) == path) {
      alike = listed.has_value();
      listed = folder.Name;
    }
  }
  return listed && !alike ? *listed : NormalFolderPath(path);
}

std::uint32_t ReadItems(OutlookSession& session, const TFolder& folder, TItemList& items,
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

int Stores(OutlookSession& session, std::ostream& out) {
  for (const std::string& storeId : session.GetStores()) {
    out << session.GetStoreName(storeId) << '\n';
  }
  return kExitOk;
}

// A folder that cannot be counted is marked with the file and the reason, and the others are
// listed still.
int Folders(OutlookSession& session, const FoldersOptions& options, std::ostream& out) {
  SelectStoreByName(session, options.store);
  int status = kExitOk;
  for (const TFolder& folder : session.GetFolders()) {
    if (!options.allFolders && IsOutlookSystemFolder(folder.Name)) {
      continue;
    }
    // The path is written as --folder takes it; a TAB or an ESC in a name shifts no column and
    // reaches the terminal harmless.
    out << ColumnText(folder.Name) << '\t' << KindName(folder.Kind) << '\t';
    try {
      out << session.GetItemCount(folder) << '\n';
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

namespace {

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

}  // namespace

int Read(OutlookSession& session, const ReadOptions& options, std::ostream& out,
         const InterruptRequest& interrupt) {
  SelectStoreByName(session, options.store);
  const TFolder folder =
      FindFolder(session, options.store, FolderPathAsListed(session, options.folder));

  // Opened before reading, so that a wrong path costs no reading time.
  std::optional<OutputFile> file;
  if (options.output) {
    file.emplace(*options.output);
  }

  TerminalProgress progress = TerminalProgress::ForStandardError();
  TItemList items;
  const std::uint32_t itemErrors = ReadItems(session, folder, items, progress, interrupt);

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

int WithOutlook(const CommandContext& context,
                const std::function<int(OutlookSession& session)>& command) {
  const bool fileGiven = context.outlook.mailbox.has_value() || context.outlook.demo;
#ifndef _WIN32
  if (!fileGiven) {
    throw CommandError(
        std::string("Outlook is not reachable: there is no Outlook on this system") + kGiveAFile,
        ErrorKind::Usage);
  }
#endif
  try {
    std::optional<OutlookSource> source = ChooseOutlookSource(context.outlook);
    if (!source) {
      throw CommandError(
          std::string("Outlook is not reachable: there is no Outlook on this system") + kGiveAFile,
          ErrorKind::Usage);
    }
    OutlookSession session(std::move(*source));
    try {
      ConnectSession(session);
    } catch (const ESourceSelection& e) {
      // Outlook itself was asked for and is not there: say what else can be read.
      throw CommandError(e.Message() + (fileGiven ? "" : kGiveAFile), ErrorKind::Usage);
    }
    return command(session);
  } catch (const ESourceSelection& e) {
    throw CommandError(e.Message(), ErrorKind::Usage);
  }
}

}  // namespace ravlen::cli
