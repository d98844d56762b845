#include "cli/journal_command.h"

#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "core/import_journal.h"

namespace ravlen::cli {

int Journal(const CommandLine& line, std::ostream& out) {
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
  if (!line.forget) {
    for (const JournalTargetSummary& t : targets) {
      out << TargetText(t.target) << '\t' << t.entries << '\t' << t.first << '\t' << t.last << '\n';
    }
    return kExitOk;
  }
  for (const JournalTargetSummary& t : targets) {
    if (TargetText(t.target) == *line.forget) {
      const Result<std::size_t> forgotten = journal.Forget(t.target);
      if (!forgotten) {
        Raise(forgotten.failure());
      }
      const std::size_t dropped = *forgotten;
      out << "forgot " << dropped << (dropped == 1 ? " line" : " lines") << " of " << *line.forget
          << '\n';
      return kExitOk;
    }
  }
  std::string known;
  for (const JournalTargetSummary& t : targets) {
    known += "\n  " + TargetText(t.target);
  }
  throw CommandError(
      "the import journal holds nothing for \"" + *line.forget + "\"" +
          (known.empty() ? std::string(": it is empty") : "; it holds these targets:" + known),
      ErrorKind::Usage);
}

}  // namespace ravlen::cli
