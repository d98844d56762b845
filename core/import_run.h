#pragma once

// The import run: sends every entry of an item list into one server folder, reports each failed
// entry, and keeps a log that the user may save at the end. It talks to the user only through
// ImportProgress and to the server only through the ZelmoServer it is given, never to Outlook, and
// holds no state outside its object: a window may run it on a worker thread and carry the
// ImportProgress calls over to its own thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "core/data_kind.h"
#include "core/import_journal.h"
#include "reader/item_entry.h"
#include "reader/outlook.h"
#include "zelmo/zelmo_server.h"

namespace ravlen {

inline constexpr const char* kImportingText = "Importiere: ";
inline constexpr const char* kMarkedDeletedText =
    " ist als gelöscht markiert und wird nicht importiert!";
inline constexpr const char* kImportedSummaryText = " Einträge nach Zelmo 2.0 importiert";
inline constexpr const char* kNoTargetCaption = "Hinweis";
inline constexpr const char* kNoTargetText =
    "Sie müssen zuerst einen Ordner auswählen, in den Importiert werden soll!";
inline constexpr const char* kSilentModeQuestion =
    "Es wurden bereits 10 Fehler angezeigt. Die Fehleranzeige wird für die folgenden Fehler "
    "abgestellt (\"silent mode\")";
inline constexpr const char* kDefaultLogFileName = "ravlen.log";
// What the summary says of an entry left out because it arrived before.
inline constexpr const char* kSkippedText = "übersprungen, bereits importiert";
// What the log says of it, in English like the log's other lines.
inline constexpr const char* kSkippedLogText = "skipped, imported before";
// A contact that arrived without its picture (its upload failed), in the summary and the log:
// it is not called imported, and it is not sent again either, since a second save would make a
// second contact rather than complete the first.
inline constexpr const char* kWithoutPictureText = "ohne Bild importiert";
// Appended to the summary when the journal could not be written during the run.
inline constexpr const char* kJournalLostText =
    " - Importjournal nicht geschrieben: ein erneuter Import überträgt diese Einträge noch einmal";
// An entry skipped although its item changed in Outlook after it arrived.
inline constexpr const char* kChangedSinceImportText = "seit dem Import geändert";
inline constexpr const char* kRerunCaption = "Erneuter Import";
// The reason of a changed occurrence that is not sent because its series did not arrive.
inline constexpr const char* kSeriesNotStoredText =
    "ERROR: The series of this changed occurrence was not stored, so it is not sent";
// After this many failures shown the user is asked whether to go on silently.
inline constexpr std::size_t kErrorsBeforeSilentMode = 10;

// Before a run into a folder that the journal knows: how many of the item list's entries
// arrived there before.
struct RerunQuestion {
  std::size_t imported = 0;  // entries of the list that the journal holds for the target
  std::size_t entries = 0;   // entries of the list
  std::string date;          // the date of the latest journal line of those, "dd.MM.yyyy"
};
enum class RerunChoice {
  SkipImported,  // send only the entries that did not arrive
  SendAll,       // send every entry, as if there were no journal
  Cancel,        // no run
};

// "N von M Einträgen wurden bereits am DATUM in diesen Ordner importiert. Nur die übrigen M−N
// übertragen?"
std::string RerunQuestionText(const RerunQuestion& question);

// What the run shows and asks. Every call comes from the thread that runs the run.
class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetProgressMaximum(std::int32_t maximum) = 0;
  virtual void SetProgressPosition(std::int32_t position) = 0;
  // Advances the progress bar by its step, which is 1.
  virtual void StepProgress() = 0;
  // A plain message box: an entry marked as deleted (shown even in silent mode), a log file that
  // could not be written.
  virtual void ShowMessage(const std::string& text) = 0;
  // Every failed entry: position k, name and the text of its plain message box. showBox is
  // false once error boxes are off (silent mode) and for a call the stop button cut.
  virtual void EntryFailed(std::size_t k, const std::string& name, const std::string& text,
                           bool showBox) = 0;
  // An information box with a caption and one OK button.
  virtual void ShowInformation(const std::string& caption, const std::string& text) = 0;
  // The silent-mode question (OK and Cancel): true for OK.
  virtual bool ConfirmSilentMode(const std::string& text) = 0;
  // Lets the window handle the messages that are waiting, once per entry.
  virtual void ProcessPendingEvents() = 0;
  // The save dialog for the log: the path chosen (UTF-8), or nullopt when cancelled. When the
  // chosen file cannot be written the run says why with ShowMessage and asks again, offering
  // the name that failed; cancelling then drops the log.
  virtual std::optional<std::string> ChooseLogFile(const std::string& suggestedName) = 0;
  // Polled before each entry: true ends the run there; the summary and the log still follow.
  virtual bool StopRequested() = 0;
  // Asked once before the first entry when the journal holds some of the entries for this
  // target.
  virtual RerunChoice ChooseRerun(const RerunQuestion& question) = 0;
  // An entry left out because the journal shows that it arrived before (logged too).
  virtual void EntrySkipped(std::size_t k, const std::string& name) = 0;
  // A remark that needs no answer and no box: a journal line that could not be read. The log
  // holds it too.
  virtual void ShowNote(const std::string& text) = 0;
  // Asked before the first entry when the journal cannot be used (`reason`): true goes on
  // without it, so nothing is skipped or noted. No by default: without the journal a second
  // run sends everything again.
  virtual bool ConfirmWithoutJournal(const std::string& reason) {
    (void)reason;
    return false;
  }
};

// How an entry is sent, as the tab and the entry decide.
enum class EntryKind { Empty, Picture, Contact, Event, RecurException, Task };

// The tab chooses the kind: the address book sends pictures and contacts, the calendar a
// changed occurrence for a record that links to its series and an event otherwise, the tasks
// tab tasks; an entry without record or path is Empty.
EntryKind EntryKindOf(const ItemEntry& entry, DataKind tab);

// What the journal records for an entry sent as `kind`; nullopt for what it does not record:
// pictures, empty entries, an item without EntryID.
std::optional<JournalItem> JournalItemOf(const ItemEntry& entry, EntryKind kind);

// Which entries of the list arrived at the journal's target before: for each entry the journal
// line that shows it, or null. A picture counts when the contact right after it does; a changed
// occurrence only when its series does too, so that it is never tied to a series sent anew.
std::vector<const JournalLine*> ImportedEntries(const TItemList& items, DataKind tab,
                                                const JournalIndex& index);

// One entry ready to send: for a record the complete JSON object with its slots still open; for
// a picture the file path.
struct PreparedEntry {
  EntryKind kind = EntryKind::Empty;
  std::string name;   // the entry's name
  RecordBody record;  // a record wrapped with the target folder and the account
  std::string text;   // the record with its placeholders, or the picture's path
};

// Wraps an entry's record with the target folder and the account (for a contact "created_by",
// for events also organizer and attendee, for a task "organizer"). The one place where records
// are built: the run and `ravlen-cli import --dry-run` both use it. The ids are inserted as they
// are. The tab chooses the kind: the address book sends pictures and contacts, the calendar a
// changed occurrence for a record that links to its series and an event otherwise, the tasks
// tab tasks.
PreparedEntry PrepareEntry(const ItemEntry& entry, DataKind tab,
                           const std::string& targetContainerId, const std::string& accountId,
                           const std::string& contactId);

struct ImportOptions {
  DataKind tab = DataKind::Addressbook;
  // The id of the target server folder; empty means none is selected.
  std::string TargetContainerId;
  // False when the user ticked "Doppelte Kontakte ignorieren".
  bool duplicateCheck = true;
  // What the save dialog offers first; the window passes the name chosen in its last run.
  std::string logFileName = kDefaultLogFileName;
  // Where confirmed entries are recorded and looked up before the run; none: every entry is
  // sent and nothing is recorded.
  const ImportJournal* journal = nullptr;
  // The server's address, which names the target in the journal (credentials are left out).
  std::string serverAddress{};
  // False for a dry run: the journal is looked up, not written.
  bool recordInJournal = true;
  // True: a journal that cannot be used is passed over without asking (the user said so
  // beforehand); false: ImportProgress::ConfirmWithoutJournal decides.
  bool withoutUsableJournal = false;
};

// What became of a run.
struct ImportSummary {
  bool started = false;            // false: no target was selected, nothing happened
  std::size_t entries = 0;         // entries of the item list
  std::size_t walked = 0;          // entries handled before the run ended (all, unless stopped)
  std::size_t empty = 0;           // entries without a record, not sent
  std::size_t failed = 0;          // ErrorCount
  std::size_t skipped = 0;         // entries left out: the journal shows they arrived before
  std::size_t changed = 0;         // of those, entries whose item changed since it arrived
  std::size_t incomplete = 0;      // of those, a contact that arrived without its picture
  std::size_t withoutPicture = 0;  // contacts that arrived without their picture, now or before
  bool declined = false;           // the rerun question was answered with Cancel: no run
  bool stopped = false;            // a stop request or a cancelled call ended the run early
  std::string journalProblem;      // why the journal could not be read or written, if so
  // No run: another import into the same target holds its lock.
  bool busy = false;
  // No run: why the journal cannot be used, when the user did not choose to go on without it.
  std::string journalRefused;
  // The journal could not be written during the run: a re-run sends this run's entries again.
  bool journalLost = false;
  std::optional<std::string> logFile;  // where the log was written
};

class ImportRun {
 public:
  ImportRun(ZelmoServer& server, ImportProgress& progress, ImportOptions options);
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // Sends itemList, entry by entry, then sets the summary status text and offers to save the
  // log when it has lines. Failed entries are reported and logged and the run goes on; nothing
  // a single entry does ends the run. Call once per object.
  ImportSummary Run(const TItemList& itemList);

  // The state of the run, readable during ImportProgress calls and afterwards.
  const std::string& TargetContainerId() const { return options_.TargetContainerId; }
  const std::vector<std::string>& ImportLog() const { return ImportLog_; }
  std::size_t ErrorCount() const { return ErrorCount_; }
  bool ShowErrors() const { return ShowErrors_; }
  const std::string& LastUid() const { return LastUid_; }
  const TZ20RpcUpload& LastUpload() const { return LastUpload_; }

  // The summary status text. All entries counted when none failed or was skipped; otherwise how
  // many of them arrived, how many failed and how many were skipped. After a stop it says how
  // many were handled and how many were not sent.
  static std::string SummaryText(const ImportSummary& summary);
  // The log's bytes as the file gets them: each line followed by CR LF, no byte order mark.
  static std::string LogFileText(const std::vector<std::string>& lines);

 private:
  // Takes the target's lock, looks up the entries that arrived before and asks what to send;
  // false: no run (the summary says why).
  bool ConsultJournal(const TItemList& itemList, ImportSummary& summary);
  // A journal that cannot be used: true when the run goes on without it.
  bool GoOnWithoutJournal(const std::string& reason, ImportSummary& summary);
  void SendEntry(std::size_t k, const ItemEntry& entry);
  void Skip(std::size_t k, const ItemEntry& entry, const JournalLine& line);
  // Records an entry that the server confirmed with `result`.
  void Record(const ItemEntry& entry, EntryKind kind, const std::string& result,
              bool withoutPicture = false);
  void Fail(std::size_t k, const PreparedEntry& prepared, const std::string& boxText,
            const std::vector<std::string>& logLines);
  // The box text for a failed contact save or picture upload: the server's error message
  // when its answer carries one, else the whole answer.
  static std::string ShowServerError(const std::string& name, const std::string& reason);
  void SaveLog(ImportSummary& summary);

  ZelmoServer& server_;
  ImportProgress& progress_;
  ImportOptions options_;
  std::vector<std::string> ImportLog_;
  std::size_t ErrorCount_ = 0;
  bool ShowErrors_ = true;
  std::string LastUid_;
  TZ20RpcUpload LastUpload_;
  // True while the entry just sent was a picture whose upload succeeded: only then does the
  // contact after it get a picture.
  bool pictureReady_ = false;
  // True while the entry just sent was a picture whose upload failed: its contact arrives
  // without it.
  bool pictureFailed_ = false;
  std::size_t withoutPicture_ = 0;
  bool journalLost_ = false;
  bool cancelled_ = false;
  // The journal's target for this run; none when no journal is used.
  std::optional<JournalTarget> journalTarget_;
  // Held for the whole run, so no second import into the same target runs meanwhile.
  std::optional<FileLock> lock_;
  // Per entry: the journal line that shows it arrived before, when it is to be skipped.
  std::vector<const JournalLine*> imported_;
  JournalIndex journalIndex_;
  std::vector<std::string> journalNotes_;
  std::string journalProblem_;
};

}  // namespace ravlen
