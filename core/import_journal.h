#pragma once

// The import journal: one line for every entry that a server confirmed, so that a second run
// into the same folder can leave out what arrived in the first. It lives in a file of the user's
// own (JSON lines, appended to, never rewritten but by Forget) and holds identities only: where
// an entry went, which Outlook item it came from, and the uid or id the server gave it; never a
// record's contents, a password, a session key or a cookie.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/ole_date.h"
#include "base/result.h"
#include "reader/item_entry.h"

namespace ravlen {

// Where entries went: the server (its address without user name or password), the account that
// sent them and the server folder.
struct JournalTarget {
  std::string server;
  std::string account;
  std::string container;
  auto operator<=>(const JournalTarget&) const = default;
};

// The address as the journal keeps it: any "user:password@" before the host is removed.
std::string ServerWithoutCredentials(std::string_view address);

// Whether two targets are the same folder of the same account on the same server, however the
// server's address is written (CanonicalServer of both): lines written under an older spelling
// keep counting.
bool SameTarget(const JournalTarget& a, const JournalTarget& b);

// The lock file that an import into `target` holds, beside the journal at journalPath: one per
// target however its server is written, "locks/<16 hex digits>.lock" (a hash of the canonical
// target, so that no server text becomes part of a path).
std::string JournalLockPath(const std::string& journalPath, const JournalTarget& target);

// How `ravlen-cli journal` names a target, and how --forget takes it: "SERVER#ACCOUNT/CONTAINER".
std::string TargetText(const JournalTarget& target);

// What kind of record an entry was sent as. Pictures are not recorded: a picture goes with the
// contact after it.
enum class JournalKind { Contact, Event, Occurrence, Task };

std::string_view JournalKindName(JournalKind kind);

// The Outlook item an entry came from: its store and EntryID (for a data file, the file's store
// identity and the node the item was read from); for a changed occurrence, its series' store
// and EntryID and the occurrence's original date.
struct JournalItem {
  JournalKind kind = JournalKind::Contact;
  ItemIdentity item;
  std::string originalDate;  // Occurrence only: "YYYY-MM-DD hh:mm:ss"
};

// One line: an entry the server confirmed.
struct JournalLine {
  JournalTarget target;
  JournalItem source;
  std::string uid;   // what the server returned; either may be empty
  std::string id;    //
  std::string time;  // local time of the confirmation, "YYYY-MM-DDThh:mm:ss"
  // The item's last change in Outlook as it was sent, "YYYY-MM-DD hh:mm:ss"; empty when unknown.
  std::string modified;
  // A contact that arrived without its picture (the upload failed): not complete.
  bool withoutPicture = false;
};

// The journal as read: its lines in file order, and a note for each problem met (lines that
// could not be read and were left out).
struct JournalContents {
  std::vector<JournalLine> lines;
  std::vector<std::string> notes;
};

// The journal's file. Every call opens the file anew, so another program (the window and
// ravlen-cli) may append to the same journal at the same time.
class ImportJournal {
 public:
  // path: the file (UTF-8); clock: the time written into each line.
  explicit ImportJournal(std::string path, Clock clock = SystemNow);

  // The user's journal: "journal.jsonl" in UserStateFolder(); nullopt where the environment
  // names no folder for it.
  static std::optional<std::string> DefaultPath();

  const std::string& Path() const { return path_; }

  // All three fail with kind File, and none throws, for a file that cannot be used: a link, a
  // file of another user, one that cannot be read or written (a full disk, say).

  // Every readable line. A journal that does not exist yet is empty; a line that cannot be read
  // (the last one cut by a crash, or one damaged otherwise) is left out with a note. The
  // failure's text names the file and the reason.
  Result<JournalContents> Read() const;

  // Appends the line of one confirmed entry, stamped with the clock's time. The failure's text
  // is the reason alone, for the caller's sentence that names the journal.
  // `modified` and `withoutPicture` as in JournalLine.
  Status Append(const JournalTarget& target, const JournalItem& source, const std::string& uid,
                const std::string& id, const std::string& modified = {},
                bool withoutPicture = false) const;

  // Whether a line can be appended, tried before a run sends anything: an empty line, which
  // Read passes over, is appended. The failure's text names the file and the reason.
  Status CheckWritable() const;

  // Drops every line of `target` and returns how many there were; the rest stays as it was. The
  // failure's text names the file and the reason.
  Result<std::size_t> Forget(const JournalTarget& target) const;

  // One line as the file holds it (without the line break), and back; nullopt for a line that
  // is not one of the journal's.
  static std::string Format(const JournalLine& line);
  static std::optional<JournalLine> Parse(std::string_view text);

 private:
  std::string path_;
  Clock clock_;
};

// The lines of one target, by the item they came from; the last line of an item counts.
class JournalIndex {
 public:
  JournalIndex() = default;
  JournalIndex(const JournalContents& contents, const JournalTarget& target);

  const JournalLine* Find(const JournalItem& item) const;
  bool Empty() const { return lines_.empty(); }

 private:
  static std::string Key(const JournalItem& item);
  std::map<std::string, JournalLine> lines_;
};

// What the journal holds for one target, as `ravlen-cli journal` lists it.
struct JournalTargetSummary {
  JournalTarget target;
  std::size_t entries = 0;  // items, each counted once however often it was sent
  std::size_t lines = 0;
  std::string first, last;  // the times of its first and last line
};

// One summary per target, in the order of TargetText.
std::vector<JournalTargetSummary> SummarizeJournal(const JournalContents& contents);

// "dd.MM.yyyy" from a journal time.
std::string JournalDateText(const std::string& time);

}  // namespace ravlen
