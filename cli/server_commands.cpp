#include "cli/server_commands.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/system_services.h"
#include "cli/commands.h"
#include "cli/import_progress.h"
#include "cli/interrupt.h"
#include "cli/server_connection.h"
#include "core/container_list.h"
#include "core/import_run.h"
#include "core/zelmo_tabs.h"
#include "reader/source_selection.h"

namespace ravlen::cli {
namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The containers of one type, as the folder panel lists them. An answer that cannot be listed
// throws EContainerListError.
ContainerList Containers(TZ20Rpc& rpc, ZelmoTab tab, const char* type, bool showDeleted) {
  const std::string result = QueryContainers(rpc, tab, type);
  if (result.empty()) {
    throw CommandError("cannot list the " + std::string(type) + " " + ApplicationName(tab) +
                       " folders: " + rpc.lastError());
  }
  ContainerList containers;
  BuildContainerList(result, containers, showDeleted);
  return containers;
}

// The target folder's id: --target-id as it is, or the first not-deleted folder named --target
// among the personal ones (the shared ones with --shared), which must accept new records.
std::string TargetContainerId(TZ20Rpc& rpc, ZelmoTab tab, const CommandLine& line) {
  if (line.targetId) {
    return *line.targetId;
  }
  const char* type = line.shared ? kSharedContainers : kPersonalContainers;
  const std::string what = std::string(type) + " " + ApplicationName(tab) + " folder";
  const ContainerList containers = Containers(rpc, tab, type, false);
  std::string all;
  std::string addable;
  for (const ContainerPair& c : containers) {
    all += (all.empty() ? "" : ", ") + Quoted(c.name);
    if (c.rights == "add") {
      addable += (addable.empty() ? "" : ", ") + Quoted(c.name);
    }
  }
  for (const ContainerPair& c : containers) {
    if (c.name != *line.targetName) {
      continue;
    }
    if (c.rights != "add") {
      throw CommandError("the " + what + " " + Quoted(c.name) + " does not let you add records (" +
                         (addable.empty() ? "no " + what + " does" : "these do: " + addable) + ")");
    }
    return c.id;
  }
  throw CommandError("there is no " + what + " named " + Quoted(*line.targetName) + " (" +
                     (all.empty() ? "there are none" : "there are: " + all) + ")");
}

// A log file that cannot be written is found out before anything is read or sent. The file is
// not changed; one that did not exist is removed again.
void CheckLogFile(const std::string& name) {
  const std::filesystem::path path(std::u8string(name.begin(), name.end()));
  std::error_code ignored;
  const bool existed = std::filesystem::exists(path, ignored);
  std::ofstream probe(path, std::ios::binary | std::ios::app);
  if (!probe) {
    throw CommandError("cannot write the log file " + Quoted(name));
  }
  probe.close();
  if (!existed) {
    std::filesystem::remove(path, ignored);
  }
}

// The server call an entry becomes, for the dry run's listing.
const char* MethodOf(EntryKind kind) {
  switch (kind) {
    case EntryKind::Picture:
      return "Zelmobase.uploadTempFile";
    case EntryKind::Contact:
      return "Addressbook.saveContact";
    case EntryKind::Event:
      return "Calendar.saveEvent";
    case EntryKind::RecurException:
      return "Calendar.createRecurException";
    case EntryKind::Task:
      return "Tasks.saveTask";
    case EntryKind::Empty:
      break;
  }
  return "";
}

// The picture files that the read wrote, removed however the command ends.
class TemporaryPictures {
 public:
  TemporaryPictures() = default;
  ~TemporaryPictures() { RemoveTemporaryPictures(); }
  TemporaryPictures(const TemporaryPictures&) = delete;
  TemporaryPictures& operator=(const TemporaryPictures&) = delete;
};

}  // namespace

int ListContainers(const CommandLine& line, std::ostream& out) {
  const ZelmoTab tab = *TabForApplication(line.application);
  ServerConnection server(line);
  // Both queries first, as the folder panel makes them.
  const ContainerList personal = Containers(server.rpc(), tab, kPersonalContainers, line.deleted);
  const ContainerList shared = Containers(server.rpc(), tab, kSharedContainers, line.deleted);
  for (const auto& [type, containers] :
       {std::pair{kPersonalContainers, &personal}, std::pair{kSharedContainers, &shared}}) {
    for (const ContainerPair& c : *containers) {
      out << type << '\t' << c.id << '\t' << c.rights << '\t' << c.name << '\n';
    }
  }
  return kExitOk;
}

int Import(OutlookSession& session, const CommandLine& line, std::ostream& out) {
  SelectStoreByName(session, line.store);
  const TFolder folder = FindFolder(session, line.store, line.folder);
  const std::optional<ZelmoTab> tab = TabForFolderKind(folder.Kind);
  if (!tab) {
    throw CommandError("the folder " + Quoted(folder.Name) +
                       " holds neither contacts nor calendar items nor tasks");
  }
  if (line.log && !line.dryRun) {
    CheckLogFile(*line.log);
  }

  ServerConnection server(line);
  TZ20Rpc& rpc = server.rpc();
  const std::string target = TargetContainerId(rpc, *tab, line);

  const TemporaryPictures pictures;
  TerminalProgress terminal = TerminalProgress::ForStandardError();
  TItemList items;
  const std::uint32_t readErrors = ReadItems(session, line.folder, items, terminal);

  if (line.dryRun) {
    for (const ItemEntry& entry : items) {
      const PreparedEntry prepared =
          PrepareEntry(entry, *tab, target, rpc.accountId(), rpc.contactId());
      if (prepared.kind != EntryKind::Empty) {
        out << MethodOf(prepared.kind) << '\t' << prepared.text << '\n';
      }
    }
    return readErrors == 0 ? kExitOk : kExitItemsFailed;
  }

  const InterruptRequest interrupt;
  ImportTerminalProgress progress(terminal, interrupt, line.log);
  ImportOptions options;
  options.tab = *tab;
  options.TargetContainerId = target;
  options.duplicateCheck = !line.ignoreDuplicates;
  if (line.log) {
    options.logFileName = *line.log;
  }
  ImportRun run(rpc, progress, options);
  const ImportSummary summary = run.Run(items);
  terminal.Finish();
  out << ImportRun::SummaryText(summary) << '\n';

  const bool logLost = line.log && progress.LogOffered() && !summary.logFile;
  const bool complete = readErrors == 0 && summary.failed == 0 && !summary.stopped && !logLost;
  return complete ? kExitOk : kExitItemsFailed;
}

}  // namespace ravlen::cli
