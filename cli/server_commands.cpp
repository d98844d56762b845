#include "cli/server_commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/own_files.h"
#include "cli/command_error.h"
#include "cli/commands.h"
#include "cli/dry_run_server.h"
#include "cli/import_progress.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/server_connection.h"
#include "core/container_list.h"
#include "core/data_kind.h"
#include "core/import_journal.h"
#include "core/import_run.h"
#include "core/import_target.h"
#include "reader/source_selection.h"

namespace ravlen::cli {
namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The target folder's id: --target-id as it is, or the first not-deleted folder named --target
// among the personal ones (the shared ones with --shared), which must accept new records.
std::string TargetContainerId(ZelmoServer& server, DataKind tab, const ImportCommandOptions& line) {
  if (line.targetId) {
    return *line.targetId;
  }
  return ResolveTarget(server, tab, line.shared ? ContainerType::Shared : ContainerType::Personal,
                       *line.targetName);
}

// A log file that cannot be written is found out before anything is read or sent. The file is
// not changed; one that did not exist is removed again.
void CheckLogFile(const std::string& name) {
  const std::filesystem::path path = PathFromUtf8(name);
  std::error_code ignored;
  const bool existed = std::filesystem::exists(path, ignored);
  // A FIFO or a device would block the probe below, or take the log somewhere unexpected.
  if (existed && !std::filesystem::is_regular_file(path, ignored)) {
    throw CommandError("cannot write the log file " + Quoted(name) + ": it is not a regular file",
                       ErrorKind::File);
  }
  std::ofstream probe(path, std::ios::binary | std::ios::app);
  if (!probe) {
    throw CommandError("cannot write the log file " + Quoted(name), ErrorKind::File);
  }
  probe.close();
  if (!existed) {
    std::filesystem::remove(path, ignored);
  }
}

// The dry run's import: nobody watches, nothing is logged, every call is printed, and so is
// every entry that the journal lets it skip.
class Unwatched : public ImportProgress {
 public:
  Unwatched(std::ostream& out, bool sendAgain) : out_(out), sendAgain_(sendAgain) {}
  void SetStatusText(const std::string&) override {}
  void SetProgressMaximum(std::int32_t) override {}
  void SetProgressPosition(std::int32_t) override {}
  void StepProgress() override {}
  void ShowMessage(const std::string&) override {}
  void EntryFailed(std::size_t, const std::string&, const std::string&, bool) override {}
  void ShowInformation(const std::string&, const std::string&) override {}
  bool ConfirmSilentMode(const std::string&) override { return true; }
  void ProcessPendingEvents() override {}
  std::optional<std::string> ChooseLogFile(const std::string&) override { return std::nullopt; }
  bool StopRequested() override { return false; }
  RerunChoice ChooseRerun(const RerunQuestion& question) override {
    std::cerr << TerminalText(RerunLine(question, sendAgain_)) << '\n';
    return sendAgain_ ? RerunChoice::SendAll : RerunChoice::SkipImported;
  }
  void EntrySkipped(std::size_t, const std::string& name) override {
    out_ << "skip\t" << name << '\n';
  }
  void ShowNote(const std::string& text) override {
    std::cerr << TerminalText(OneLine(text)) << '\n';
  }

 private:
  std::ostream& out_;
  bool sendAgain_;
};

// The user's journal, or none (said on standard error) where no folder is known for it.
std::optional<ImportJournal> UserJournal(const ImportCommandOptions& line) {
  if (line.noJournal) {
    return std::nullopt;
  }
  const std::optional<std::string> path = ImportJournal::DefaultPath();
  if (!path) {
    std::cerr << "ravlen-cli: no import journal: neither XDG_STATE_HOME nor HOME names a "
                 "folder for it; every entry is sent and nothing is noted\n";
    return std::nullopt;
  }
  return ImportJournal(*path);
}

// The run's options for one folder of the command line.
ImportOptions RunOptions(const ImportCommandOptions& line, DataKind tab, const std::string& target,
                         const std::optional<ImportJournal>& journal) {
  ImportOptions options;
  options.tab = tab;
  options.TargetContainerId = target;
  options.duplicateCheck = !line.ignoreDuplicates;
  options.journal = journal ? &*journal : nullptr;
  options.serverAddress = line.server;
  options.withoutUsableJournal = line.again;
  return options;
}

// A run that did not start for the journal's sake: another import holds the target, or the
// journal cannot be used. Throws CommandError (status 2) then; nothing was sent.
void RaiseIfRefused(const ImportSummary& summary, const std::string& heading) {
  if (summary.busy) {
    throw CommandError("another import into " + heading +
                           " is running; nothing was sent. Run this one again when it has ended",
                       ErrorKind::Usage);
  }
  if (!summary.journalRefused.empty()) {
    throw CommandError("the import journal cannot be used: " + summary.journalRefused +
                           ". Nothing was sent: without the journal a second run would send "
                           "everything again. Repair or remove the file, or import without it "
                           "with --no-journal (or --again)",
                       ErrorKind::File);
  }
}

// --dry-run: every call printed, the journal looked up and not written.
void DryRun(ZelmoServer& server, std::ostream& out, const ImportCommandOptions& line,
            ImportOptions options, const TItemList& items) {
  DryRunServer printer(out, server.accountId(), server.contactId());
  Unwatched nobody(out, line.again);
  options.recordInJournal = false;
  ImportRun(printer, nobody, options).Run(items);
}

// One folder that --all imports.
struct StoreFolder {
  TFolder folder;
  DataKind tab;
  const FolderMap* map = nullptr;  // its --map, if one names it
};

// The contacts, calendar and tasks folders of the current store, in the order of GetFolders,
// without Outlook's hidden ones unless asked for or mapped. A --map that names no such folder is
// a usage error, found before anything is sent.
std::vector<StoreFolder> ImportableFolders(OutlookSession& session,
                                           const ImportCommandOptions& line) {
  const TFolderArray all = session.GetFolders();
  for (const FolderMap& map : line.maps) {
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const TFolder& f) { return f.Name == map.folder; });
    if (found == all.end()) {
      throw CommandError("--map names the folder " + Quoted(map.folder) + ", which the store " +
                             Quoted(line.store) + " does not have",
                         ErrorKind::Usage);
    }
    if (!DataKindForFolderKind(found->Kind)) {
      throw CommandError("--map names the folder " + Quoted(map.folder) +
                             ", which holds neither contacts nor calendar items nor tasks",
                         ErrorKind::Usage);
    }
  }
  std::vector<StoreFolder> folders;
  for (const TFolder& folder : all) {
    if (const std::optional<DataKind> tab = DataKindForFolderKind(folder.Kind)) {
      const auto map = std::find_if(line.maps.begin(), line.maps.end(),
                                    [&](const FolderMap& m) { return m.folder == folder.Name; });
      if (map == line.maps.end() && !line.allFolders && IsOutlookSystemFolder(folder.Name)) {
        continue;
      }
      folders.push_back({folder, *tab, map == line.maps.end() ? nullptr : &*map});
    }
  }
  return folders;
}

struct Target {
  std::string id;
  std::string name;
};

// Where a folder goes: its --map target, found as --target finds it, else the first personal
// server folder of its kind that is not deleted and lets the user add records, looked up once per
// kind (`defaults`). Throws ETargetError or EContainerListError.
Target FolderTarget(ZelmoServer& server, const StoreFolder& folder, bool shared,
                    std::map<DataKind, Target>& defaults) {
  if (folder.map) {
    return {
        ResolveTarget(server, folder.tab, shared ? ContainerType::Shared : ContainerType::Personal,
                      folder.map->target),
        folder.map->target};
  }
  if (const auto known = defaults.find(folder.tab); known != defaults.end()) {
    return known->second;
  }
  for (const ContainerPair& c :
       ListContainers(server, folder.tab, ContainerType::Personal, false)) {
    if (c.AcceptsRecords()) {
      return defaults[folder.tab] = {c.id, c.name};
    }
  }
  throw ETargetError("no " + FolderWords(folder.tab, ContainerType::Personal) +
                     " lets you add records");
}

void AddTo(ImportSummary& total, const ImportSummary& summary) {
  total.entries += summary.entries;
  total.walked += summary.walked;
  total.empty += summary.empty;
  total.failed += summary.failed;
  total.skipped += summary.skipped;
  total.stopped = total.stopped || summary.stopped;
}

}  // namespace

int ListContainers(const ContainersOptions& line, std::ostream& out,
                   const InterruptRequest& interrupt) {
  const DataKind tab = *DataKindForApplication(line.application);
  ServerConnection server(line, interrupt);
  const CancelOnInterrupt cancel(interrupt, server.rpc());
  // Both queries first, as the folder panel makes them.
  const ContainerList personal =
      ListContainers(server.rpc(), tab, ContainerType::Personal, line.deleted);
  const ContainerList shared =
      ListContainers(server.rpc(), tab, ContainerType::Shared, line.deleted);
  for (const auto& [type, containers] :
       {std::pair{ContainerType::Personal, &personal}, std::pair{ContainerType::Shared, &shared}}) {
    for (const ContainerPair& c : *containers) {
      out << ContainerTypeName(type) << '\t' << ColumnText(c.id) << '\t' << RightsText(c.rights)
          << '\t' << ColumnText(c.name) << '\n';
    }
  }
  return kExitOk;
}

int Import(OutlookSession& session, const ImportCommandOptions& line, std::ostream& out,
           const InterruptRequest& interrupt) {
  SelectStoreByName(session, line.store);
  const TFolder folder = FindFolder(session, line.store, line.folder);
  const std::optional<DataKind> tab = DataKindForFolderKind(folder.Kind);
  if (!tab) {
    throw CommandError("the folder " + Quoted(folder.Name) +
                           " holds neither contacts nor calendar items nor tasks",
                       ErrorKind::Usage);
  }
  if (line.log && !line.dryRun) {
    CheckLogFile(*line.log);
  }

  ServerConnection server(line, interrupt);
  ZelmoServer& rpc = server.rpc();
  const std::string target = TargetContainerId(rpc, *tab, line);

  // The pictures that the read saves go with the session, however the command ends.
  TerminalProgress terminal = TerminalProgress::ForStandardError();
  TItemList items;
  const std::uint32_t readErrors = ReadItems(session, folder, items, terminal, interrupt);

  const std::optional<ImportJournal> journal = UserJournal(line);
  ImportOptions options = RunOptions(line, *tab, target, journal);
  if (line.dryRun) {
    DryRun(rpc, out, line, options, items);
    return readErrors == 0 ? kExitOk : kExitItemsFailed;
  }

  ImportTerminalProgress progress(terminal, interrupt, line.log, line.again);
  if (line.log) {
    options.logFileName = *line.log;
  }
  ImportRun run(rpc, progress, options);
  const ImportSummary summary = [&] {
    const CancelOnInterrupt cancel(interrupt, rpc);
    return run.Run(items);
  }();
  terminal.Finish();
  RaiseIfRefused(summary, "the server folder " + Quoted(line.targetName.value_or(target)));
  out << ImportRun::SummaryText(summary) << '\n';
  if (summary.journalLost) {
    return kExitJournalLost;
  }

  const bool logLost = line.log && progress.LogOffered() && !summary.logFile;
  const bool complete = readErrors == 0 && summary.failed == 0 && !summary.stopped && !logLost;
  return complete ? kExitOk : kExitItemsFailed;
}

int ImportAll(OutlookSession& session, const ImportCommandOptions& line, std::ostream& out,
              const InterruptRequest& interrupt) {
  SelectStoreByName(session, line.store);
  const std::vector<StoreFolder> folders = ImportableFolders(session, line);
  if (line.log && !line.dryRun) {
    CheckLogFile(*line.log);
  }

  ServerConnection server(line, interrupt);
  ZelmoServer& rpc = server.rpc();
  const std::optional<ImportJournal> journal = UserJournal(line);
  ImportSummary total;
  // Every folder's log lines below a heading of their own, written once at the end.
  std::vector<std::string> log;
  bool complete = true;
  bool journalLost = false;
  std::map<DataKind, Target> defaultTargets;
  // A folder that sent nothing still counts in the total: its items were not sent.
  const auto countUnsent = [&](const StoreFolder& folder) {
    try {
      total.entries += static_cast<std::size_t>(std::max(0, session.GetItemCount(folder.folder)));
    } catch (const Exception&) {
      // A folder that cannot even be counted adds nothing to count.
    }
  };
  std::size_t started = 0;
  for (const StoreFolder& folder : folders) {
    if (interrupt.Requested()) {
      total.stopped = true;
      break;
    }
    ++started;
    const std::string& path = folder.folder.Name;
    const auto notImported = [&](const std::exception& e) {
      countUnsent(folder);
      std::cerr << "ravlen-cli: " << ColumnText(path) << ": " << TerminalText(ErrorText(e)) << '\n';
      if (!line.dryRun) {
        out << ColumnText(path) << ": nicht importiert\n";
      }
      log.push_back(path);
      log.push_back("Not imported: " + ErrorText(e));
      complete = false;
    };

    std::optional<Target> target;
    try {
      target = FolderTarget(rpc, folder, line.shared, defaultTargets);
    } catch (const Exception& e) {
      notImported(e);
      continue;
    }
    const std::string heading = path + " -> " + target->name;

    // The pictures of the folder before are sent (or printed) by now; a store's pictures need
    // not all be kept at once.
    session.Pictures().RemovePictures();
    TerminalProgress terminal = TerminalProgress::ForStandardError();
    terminal.ShowLine(ColumnText(heading));
    TItemList items;
    std::uint32_t readErrors = 0;
    try {
      readErrors = ReadItems(session, folder.folder, items, terminal, interrupt);
    } catch (const Exception& e) {
      if (e.Kind() == ErrorKind::Cancelled) {
        std::cerr << "ravlen-cli: " << TerminalText(ErrorText(e)) << '\n';
        countUnsent(folder);
        total.stopped = true;
        break;
      }
      notImported(e);
      continue;
    }
    complete = complete && readErrors == 0;

    const ImportOptions options = RunOptions(line, folder.tab, target->id, journal);
    if (line.dryRun) {
      DryRun(rpc, out, line, options, items);
      continue;
    }

    // The run offers no log of its own: its lines go into the one of the whole store.
    ImportTerminalProgress progress(terminal, interrupt, std::nullopt, line.again);
    ImportRun run(rpc, progress, options);
    const ImportSummary summary = [&] {
      const CancelOnInterrupt cancel(interrupt, rpc);
      return run.Run(items);
    }();
    terminal.Finish();
    RaiseIfRefused(summary, ColumnText(heading));
    // A TAB or an ESC in a folder's name must not reach the terminal or shift the line.
    out << ColumnText(heading) << ": " << ImportRun::SummaryText(summary) << '\n';
    journalLost = journalLost || summary.journalLost;
    AddTo(total, summary);
    if (!run.ImportLog().empty()) {
      log.push_back(heading);
      log.insert(log.end(), run.ImportLog().begin(), run.ImportLog().end());
    }
    complete = complete && summary.failed == 0 && !summary.stopped;
    if (summary.stopped) {
      break;
    }
  }
  complete = complete && !total.stopped;
  for (std::size_t f = started; f < folders.size() && !line.dryRun; ++f) {
    countUnsent(folders[f]);
  }
  if (line.dryRun) {
    return complete ? kExitOk : kExitItemsFailed;
  }
  out << "Insgesamt: " << ImportRun::SummaryText(total) << '\n';

  if (line.log && !log.empty()) {
    const Status written = WriteUserFile(*line.log, ImportRun::LogFileText(log));
    if (!written) {
      std::cerr << TerminalText("Das Protokoll konnte nicht in die Datei \"" + *line.log +
                                "\" geschrieben werden: " + written.text())
                << '\n';
      complete = false;
    }
  }
  if (journalLost) {
    return kExitJournalLost;
  }
  return complete ? kExitOk : kExitItemsFailed;
}

}  // namespace ravlen::cli
