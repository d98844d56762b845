#include "cli/journal_command.h"

#include <iostream>
#include <string>

#include "base/file_lock.h"
#include "cli/command_error.h"
#include "cli/output.h"
#include "core/import_journal.h"

namespace ravlen::cli {

int Journal(const JournalOptions& line, std::ostream& out) {
  const std::optional<std::string> path = ImportJournal::DefaultPath();
  if (!path) {
    throw CommandError("no import journal: neither XDG_STATE_HOME nor HOME names a folder for it",
                       ErrorKind::File);
  }
  const ImportJournal journal(*path);
  const Result<JournalContents> read = journal.Read();
  if (!read) {
    Raise(read.failure());
  }
  const JournalContents& contents = *read;
  for (const std::string& note : contents.notes) {
    std::cerr << "ravlen-cli: " << TerminalText(note) << '\n';
  }
  const std::vector<JournalTargetSummary> targets = SummarizeJournal(contents);
  // The server's ids are shown with their control characters escaped: an ESC could retitle the
  // terminal, a TAB or LF fake a column or a row.
  if (!line.forget) {
    for (const JournalTargetSummary& t : targets) {
      out << ColumnText(TargetText(t.target)) << '\t' << t.entries << '\t' << t.first << '\t'
          << t.last << '\n';
    }
    return kExitOk;
  }
  // --forget takes the target as listed, or as it is; as listed it must name one target only.
  const JournalTargetSummary* chosen = nullptr;
  std::size_t listedAlike = 0;
  for (const JournalTargetSummary& t : targets) {
    if (TargetText(t.target) == *line.forget) {
      chosen = &t;
      listedAlike = 1;
      break;
    }
    if (ColumnText(TargetText(t.target)) == *line.forget) {
      chosen = &t;
      ++listedAlike;
    }
  }
  // A target written with another spelling of its server ("HTTPS://Host:443/x") names the same.
  if (!chosen) {
    const std::size_t hash = line.forget->rfind('#');
    const std::size_t slash =
        hash == std::string::npos ? std::string::npos : line.forget->find('/', hash);
    if (slash != std::string::npos) {
      const JournalTarget given{line.forget->substr(0, hash),
                                line.forget->substr(hash + 1, slash - hash - 1),
                                line.forget->substr(slash + 1)};
      for (const JournalTargetSummary& t : targets) {
        if (SameTarget(t.target, given)) {
          chosen = &t;
          break;
        }
      }
    }
  }
  if (chosen && listedAlike > 1) {
    throw CommandError("\"" + *line.forget +
                           "\" is how the journal lists more than one target; give the one to "
                           "forget with its control characters as they are",
                       ErrorKind::Usage);
  }
  if (chosen) {
    // An import into the target appends meanwhile: rewriting the file then would lose its lines.
    const Result<std::optional<FileLock>> lock =
        FileLock::TryAcquire(JournalLockPath(*path, chosen->target));
    if (!lock) {
      Raise(lock.failure());
    }
    if (!*lock) {
      throw CommandError("an import into " + ColumnText(TargetText(chosen->target)) +
                             " is running; forget it when the import has ended",
                         ErrorKind::Usage);
    }
    const Result<std::size_t> forgotten = journal.Forget(chosen->target);
    if (!forgotten) {
      Raise(forgotten.failure());
    }
    const std::size_t dropped = *forgotten;
    out << "forgot " << dropped << (dropped == 1 ? " line" : " lines") << " of "
        << ColumnText(TargetText(chosen->target)) << '\n';
    return kExitOk;
  }
  std::string known;
  for (const JournalTargetSummary& t : targets) {
    known += "\n  " + ColumnText(TargetText(t.target));
  }
  throw CommandError(
      "the import journal holds nothing for \"" + *line.forget + "\"" +
          (known.empty() ? std::string(": it is empty") : "; it holds these targets:" + known),
      ErrorKind::Usage);
}

}  // namespace ravlen::cli
