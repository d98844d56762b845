/*
 * Runs one import end to end: Run checks the target, then ConsultJournal takes the target's lock,
 * reads and indexes the journal, asks the rerun question and fills imported_ with the lines of
 * entries to skip. The loop then hands each entry to Skip, logs it as a note or an empty entry, or
 * passes it to SendEntry. SendEntry builds the request with PrepareEntry, calls the server for its
 * kind, and reports through Record on success or Fail on failure. State carries from one entry to
 * the next: pictureReady_, pictureFailed_ and LastUpload_ pass a picture to the contact right
 * after it, and LastUid_ passes a series uid to the occurrences after it. The run ends with
 * SummaryText, SaveLog and the lock's release.
 */
#include "core/import_run.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/own_files.h"
#include "core/server_identity.h"
#include "zelmo/error_text.h"
#include "zelmo/json_text.h"
#include "zelmo/record_format.h"

namespace ravlen {
namespace {

// Clamps the count for the progress bar's int32 range: any size above 2147483647 becomes
// 2147483647.
std::int32_t BarValue(std::size_t n) {
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(n < kMax ? n : kMax);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so text that a replacement has just inserted is
  // never searched again.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// "Item No. 3"Name": the position and the name as the log lines begin.
std::string LogLabel(std::size_t k, const std::string& name) {
  // No closing quote: each caller appends `\"` and the rest. For k 3 and name Anna the result is
  // `Item No. 3"Anna`.
  return "Item No. " + std::to_string(k) + "\"" + name;
}

// The log lines of a failed entry, by what was sent.
std::vector<std::string> LogLines(EntryKind kind, const std::string& label,
                                  const std::string& reason, const std::string& request) {
  // Contacts and pictures put the reason, "Request: " and the request on lines of their own; the
  // other kinds put the reason on the label line. Every failure block ends with an empty line that
  // separates it from the next.
  switch (kind) {
    case EntryKind::Contact:
      return {label + "\", Response: ", reason, "Request: ", request, ""};
    case EntryKind::Picture:
      return {label + "\" -> Picture Upload Error: ", reason, "Request: ", request, ""};
    case EntryKind::Event:
      return {label + "\" -> Calendar-Event Error: " + reason, request, ""};
    case EntryKind::RecurException:
      return {label + "\" -> Calendar-Exception Error: " + reason, request, ""};
    case EntryKind::Task:
      return {label + "\" -> Task Error: " + reason, request, ""};
    case EntryKind::Empty:
      break;
  }
  // Reached only for Empty, which yields this single line; Run takes it with front().
  return {label + "\" is empty -> no import"};
}

// The reason for a saved event or exception whose answer gives no uid. The network client refuses
// such answers itself, secrets hidden; this is for any other server, cut as its texts are.
std::string NoUidReason(const std::string& result) {
  return "ERROR: The server's answer holds no uid: " + AnswerExcerpt(result, result.size());
}

// The "uid" of a saved event or exception, as the record of a changed occurrence needs it.
std::optional<std::string> UidOf(const std::string& result) {
  // Parsing without exceptions turns malformed JSON into a discarded value instead of throwing. An
  // answer that is not an object, or has a missing, non-text or empty "uid", gives nullopt.
  const nlohmann::json answer = nlohmann::json::parse(result, nullptr, false);
  if (answer.is_discarded() || !answer.is_object())
    return std::nullopt;
  const auto uid = answer.find("uid");
  if (uid == answer.end() || !uid->is_string() || uid->get_ref<const std::string&>().empty())
    return std::nullopt;
  return uid->get<std::string>();
}

// The "id" of a saved record (a text or a number), as the journal keeps it; empty without one.
std::string IdOf(const std::string& result) {
  const nlohmann::json answer = nlohmann::json::parse(result, nullptr, false);
  if (answer.is_discarded() || !answer.is_object())
    return {};
  const auto id = answer.find("id");
  if (id == answer.end())
    return {};
  if (id->is_string())
    return id->get<std::string>();
  // An integer id is dumped as its decimal text (42 becomes "42"). Floats, booleans, null and
  // nested values give an empty id.
  return id->is_number_integer() ? id->dump() : std::string();
}

// Whether the item changed in Outlook after the journal's line was written: both times are
// "YYYY-MM-DD hh:mm:ss", so they compare as texts. Without either, nothing is known to differ.
bool ChangedSince(const ItemEntry& entry, const JournalLine& line) {
  // The fields are fixed width with the most significant first, so comparing the texts orders them
  // by time. An empty value on either side gives false.
  return !entry.lastModified.empty() && !line.modified.empty() &&
         entry.lastModified > line.modified;
}

}  // namespace

EntryKind EntryKindOf(const ItemEntry& entry, DataKind tab) {
  // An empty entry is Empty on every tab, before the tab is even looked at.
  if (entry.IsEmpty())
    return EntryKind::Empty;
  const bool picture = entry.kind == ItemKind::Picture;
  switch (tab) {
    case DataKind::Addressbook:
      return picture ? EntryKind::Picture : EntryKind::Contact;
    case DataKind::Calendar:
      // A picture on the calendar tab becomes an Event. Only a record holding the SeriesUid slot
      // becomes an occurrence.
      return !picture && entry.record.Has(RecordSlot::SeriesUid) ? EntryKind::RecurException
                                                                 : EntryKind::Event;
    case DataKind::Tasks:
      return EntryKind::Task;
  }
  // Reached only for a tab value outside the enum.
  return EntryKind::Empty;
}

PreparedEntry PrepareEntry(const ItemEntry& entry, DataKind tab,
                           const std::string& targetContainerId, const std::string& accountId,
                           const std::string& contactId) {
  PreparedEntry prepared;
  prepared.name = entry.name;
  prepared.kind = EntryKindOf(entry, tab);
  // A picture's path sent to another tab goes where a record would.
  const RecordBody body =
      entry.kind == ItemKind::Picture ? RecordBody(entry.picturePath) : entry.record;
  switch (prepared.kind) {
    case EntryKind::Empty:
      // Empty and Picture return before any head is built, so their record stays default. Empty
      // also gets no text.
      return prepared;
    case EntryKind::Picture:
      prepared.text = entry.picturePath;
      return prepared;
    case EntryKind::Contact:
      prepared.record = RecordBody(ContactRecordHead(targetContainerId, accountId));
      break;
    case EntryKind::Event:
    case EntryKind::RecurException:
      prepared.record = RecordBody(EventRecordHead(targetContainerId, accountId, contactId));
      break;
    case EntryKind::Task:
      prepared.record = RecordBody(TaskRecordHead(targetContainerId, accountId));
      break;
  }
  // The head opens the JSON object, the entry's body follows, and the closing brace ends it.
  // Render then gives the text that the server calls receive unless SendEntry renders the record
  // again with slot values.
  prepared.record.Append(body).Append("}");
  prepared.text = prepared.record.Render();
  return prepared;
}

ImportRun::ImportRun(ZelmoServer& server, ImportProgress& progress, ImportOptions options)
    : server_(server), progress_(progress), options_(std::move(options)) {}

std::string ImportRun::SummaryText(const ImportSummary& summary) {
  // The min keeps the subtraction from wrapping if walked ever exceeds entries. Otherwise notSent
  // is the number of entries never reached.
  const std::size_t notSent = summary.entries - std::min(summary.walked, summary.entries);
  // The short form is used only for a run with no stop, failure, skip or unsent entry.
  if (!summary.stopped && summary.failed == 0 && summary.skipped == 0 && notSent == 0)
    return std::to_string(summary.entries) + kImportedSummaryText +
           (summary.journalLost ? kJournalLostText : "");
  // Only what the server confirmed counts as imported, also after a stop.
  const std::size_t handled = summary.empty + summary.failed + summary.skipped;
  // walked includes empty, failed and skipped entries, so arrived is what remains, floored at 0.
  // For example, walked 10, empty 1, failed 2 and skipped 3 give 4.
  const std::size_t arrived = summary.walked > handled ? summary.walked - handled : 0;
  std::string text;
  // A stop with no failures or skips uses the short count; the stop suffix below is then appended.
  if (summary.stopped && summary.failed == 0 && summary.skipped == 0) {
    text = std::to_string(arrived) + kImportedSummaryText;
  } else {
    text = std::to_string(arrived) + " von " + std::to_string(summary.entries) +
           " Einträgen nach Zelmo 2.0 importiert";
    if (summary.failed > 0)
      text += ", " + std::to_string(summary.failed) + " fehlgeschlagen (siehe Protokoll)";
    // Run counts a skipped entry as incomplete or as changed, never both, so this is the plain
    // skipped remainder. For example, skipped 5, changed 1 and incomplete 2 give 3.
    const std::size_t before = summary.skipped - summary.changed - summary.incomplete;
    if (before > 0)
      text += ", " + std::to_string(before) + " " + kSkippedText;
    if (summary.changed > 0)
      text += ", " + std::to_string(summary.changed) + " " + kChangedSinceImportText;
    if (summary.withoutPicture > 0)
      text += ", " + std::to_string(summary.withoutPicture) + " " + kWithoutPictureText;
  }
  // A stop gets its own suffix with the unsent count. Without a stop, unsent entries are only
  // mentioned when there are some.
  if (summary.stopped)
    text += " - abgebrochen, " + std::to_string(notSent) + " von " +
            std::to_string(summary.entries) + " Einträgen nicht übertragen";
  else if (notSent > 0)
    text += ", " + std::to_string(notSent) + " nicht übertragen";
  return summary.journalLost ? text + kJournalLostText : text;
}

std::string ImportRun::LogFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    // Every line, the last one included, ends in CR LF.
    text += "\r\n";
  }
  return text;
}

std::string ImportRun::ShowServerError(const std::string& name, const std::string& reason) {
  // Only an "error" member whose text is a JSON object (starting with '{') is unpacked. Anything
  // else leaves the raw reason as the box text.
  const std::string error = JsonMemberText(reason, "error");
  if (error.empty() || error.front() != '{')
    return reason;
  // The "&quot;" entities in the message are turned back into quote characters.
  const std::string message = ReplaceAll(JsonMemberText(error, "message"), "&quot;", "\"");
  return "Der Eintrag \"" + name + "\" verursachte folgenden Fehler: \r\n\r\n" + message;
}

void ImportRun::Fail(std::size_t k, const PreparedEntry& prepared, const std::string& boxText,
                     const std::vector<std::string>& logLines) {
  // Every failure is counted, even when no box is shown in silent mode or after a cut call.
  ++ErrorCount_;
  // The user asked for the stop; a box per cut call would only repeat it.
  progress_.EntryFailed(k, prepared.name, boxText, ShowErrors_ && !cancelled_);
  ImportLog_.insert(ImportLog_.end(), logLines.begin(), logLines.end());
}

void ImportRun::SendEntry(std::size_t k, const ItemEntry& entry) {
  // The flags set by the previous entry are taken and then cleared. So they only ever reach the
  // entry right after a picture, and any other entry in between ends them.
  const bool pictureBefore = pictureReady_;
  const bool pictureFailedBefore = pictureFailed_;
  pictureReady_ = false;
  pictureFailed_ = false;
  const PreparedEntry prepared = PrepareEntry(entry, options_.tab, options_.TargetContainerId,
                                              server_.accountId(), server_.contactId());
  const std::string label = LogLabel(k, prepared.name);
  // Contacts and occurrences replace the request below. The lambdas capture it by reference, so a
  // failure logs the request that was actually sent.
  std::string request = prepared.text;

  // The box text and log lines for a failure whose reason is `reason`.
  const auto fail = [&](const std::string& boxText, const std::string& reason) {
    Fail(k, prepared, boxText, LogLines(prepared.kind, label, reason, request));
  };
  // A call the server did not take: a cut call also ends the run.
  const auto refused = [&](const Failure& failure, const std::string& boxText) {
    // Once set, cancelled_ stays set; Run stops after this entry.
    cancelled_ = cancelled_ || failure.kind == ErrorKind::Cancelled;
    fail(boxText, failure.text);
  };

  try {
    switch (prepared.kind) {
      case EntryKind::Empty:
        break;
      case EntryKind::Picture: {
        Result<TZ20RpcUpload> upload = server_.UploadTempFile(prepared.text);
        if (!upload) {
          // A reused record must never carry an earlier picture into the next contact.
          LastUpload_ = {};
          pictureFailed_ = true;
          // The upload's own answer text goes through ShowServerError for the box. The failure's
          // text becomes the log reason.
          refused(upload.failure(), ShowServerError(prepared.name, upload.text()));
        } else {
          LastUpload_ = std::move(upload).value();
          pictureReady_ = true;
        }
        break;
      }
      case EntryKind::Contact: {
        if (pictureBefore) {
          // The last upload's id and time fill the picture slot; the third value stays unset.
          request = prepared.record.Render({LastUpload_.id, LastUpload_.time, std::nullopt});
        } else {
          // Its picture did not reach the server (that failure is reported already): the
          // contact is stored without one rather than refused for naming a missing file.
          SlotValues withoutPicture;
          withoutPicture.picture = false;
          request = prepared.record.Render(withoutPicture);
        }
        const Result<std::string> result = server_.SaveContact(request, options_.duplicateCheck);
        if (!result) {
          refused(result.failure(), ShowServerError(prepared.name, result.text()));
        } else {
          // Counted only when the contact was saved. A failed contact after a failed picture is a
          // failure, not "without picture".
          withoutPicture_ += pictureFailedBefore ? 1 : 0;
          Record(entry, prepared.kind, *result, pictureFailedBefore);
        }
        break;
      }
      case EntryKind::Event: {
        const Result<std::string> result = server_.SaveEvent(request, false);
        if (!result) {
          // A failed event clears LastUid_, so the occurrences that follow it fail with
          // kSeriesNotStoredText instead of linking to an older series.
          LastUid_.clear();
          refused(result.failure(), result.text());
          break;
        }
        const std::optional<std::string> uid = UidOf(*result);
        // An answer without a uid also clears LastUid_, with the same effect on the occurrences
        // that follow.
        LastUid_ = uid.value_or("");
        if (!uid) {
          const std::string reason = NoUidReason(*result);
          fail(reason, reason);
        } else {
          Record(entry, prepared.kind, *result);
        }
        break;
      }
      case EntryKind::RecurException: {
        if (LastUid_.empty()) {
          // Sent without its series' uid, a lenient server would keep an occurrence of nothing.
          fail(kSeriesNotStoredText, kSeriesNotStoredText);
          break;
        }
        SlotValues series;
        // Escaped because the uid is placed inside the JSON text.
        series.seriesUid = JsonEscape(LastUid_);
        request = prepared.record.Render(series);
        const Result<std::string> result =
            server_.CreateRecurException(request, false, false, false);
        if (!result) {
          refused(result.failure(), result.text());
          break;
        }
        const std::optional<std::string> uid = UidOf(*result);
        if (uid) {
          // After a saved occurrence, LastUid_ holds the occurrence's uid, so the next occurrence
          // is rendered with that uid.
          LastUid_ = *uid;
          Record(entry, prepared.kind, *result);
        } else {
          const std::string reason = NoUidReason(*result);
          fail(reason, reason);
        }
        break;
      }
      case EntryKind::Task: {
        const Result<std::string> result = server_.SaveTask(request);
        if (!result)
          refused(result.failure(), result.text());
        else
          Record(entry, prepared.kind, *result);
        break;
      }
    }
  } catch (const std::exception& e) {
    // Exceptions go straight to Fail, not through refused, so they never set cancelled_ and never
    // end the run.
    const std::string reason = std::string("ERROR: ") + e.what();
    Fail(k, prepared, reason, LogLines(prepared.kind, label, reason, request));
  }
}

ImportSummary ImportRun::Run(const TItemList& itemList) {
  ImportSummary summary;
  summary.entries = itemList.size();
  // With no target selected, nothing is asked and started stays false.
  if (options_.TargetContainerId.empty()) {
    progress_.ShowInformation(kNoTargetCaption, kNoTargetText);
    return summary;
  }
  if (!ConsultJournal(itemList, summary)) {
    // A false return that was neither a held lock nor a refused journal can only be the Cancel
    // answer to the rerun question.
    summary.declined = !summary.busy && summary.journalRefused.empty();
    return summary;
  }
  summary.started = true;
  // The log opens with the journal's unreadable-line notes, followed by why the journal is not
  // used, if it is not.
  ImportLog_ = journalNotes_;
  if (!journalProblem_.empty())
    ImportLog_.push_back(journalProblem_);
  progress_.SetProgressMaximum(BarValue(itemList.size()));
  progress_.SetProgressPosition(0);
  // Per-run state is reset here, after the journal questions, so a refused or declined run leaves
  // it untouched.
  LastUid_.clear();
  ErrorCount_ = 0;
  ShowErrors_ = true;
  LastUpload_ = {};
  pictureReady_ = false;
  pictureFailed_ = false;
  withoutPicture_ = 0;
  journalLost_ = false;
  cancelled_ = false;

  for (std::size_t k = 0; k < itemList.size(); ++k) {
    // The stop is polled before walked is incremented, so walked counts only the entries actually
    // handled.
    if (progress_.StopRequested())
      break;
    const ItemEntry& entry = itemList[k];
    const std::string& name = entry.name;
    ++summary.walked;
    // Skip also steps the progress bar and sets LastUid_, so skipped series still link their
    // occurrences.
    if (imported_[k]) {
      ++summary.skipped;
      const JournalLine& line = *imported_[k];
      if (line.withoutPicture) {
        ++summary.incomplete;
        // The picture before a contact shares the contact's line but is not a Contact, so each
        // contact is counted only once.
        summary.withoutPicture += EntryKindOf(entry, options_.tab) == EntryKind::Contact ? 1 : 0;
      } else if (ChangedSince(entry, line)) {
        ++summary.changed;
      }
      Skip(k, entry, line);
      continue;
    }
    // Checked before IsEmpty, so a left-out entry is logged with its note and never as empty.
    if (entry.kind == ItemKind::NotImported) {
      // Left out on purpose (a distribution list among contacts): a note, not a failure.
      ++summary.empty;
      progress_.StepProgress();
      ImportLog_.push_back(LogLabel(k, name) + "\" -> " + entry.note);
      progress_.ShowNote(ImportLog_.back());
      continue;
    }
    if (entry.IsEmpty()) {
      ++summary.empty;
      progress_.StepProgress();
      progress_.ShowMessage(name + kMarkedDeletedText);
      // With the Empty kind, LogLines yields only the "is empty -> no import" line.
      ImportLog_.push_back(LogLines(EntryKind::Empty, LogLabel(k, name), "", "").front());
      continue;
    }
    progress_.SetStatusText(kImportingText + name);
    progress_.StepProgress();
    progress_.ProcessPendingEvents();
    SendEntry(k, entry);
    // A cut call ends the loop after walked has counted this entry.
    if (cancelled_)
      break;
    // Asked once, when the count reaches exactly the limit. If the user answers Cancel, the count
    // moves past the limit and the question never comes again.
    if (ShowErrors_ && ErrorCount_ == kErrorsBeforeSilentMode &&
        progress_.ConfirmSilentMode(kSilentModeQuestion)) {
      ShowErrors_ = false;
    }
  }
  summary.failed = ErrorCount_;
  summary.withoutPicture += withoutPicture_;
  summary.journalProblem = journalProblem_;
  summary.journalLost = journalLost_;
  // Fewer walked than entries means the loop broke early, by a stop request or a cut call before
  // the last entry.
  if (summary.walked < summary.entries) {
    summary.stopped = true;
    ImportLog_.push_back("Import stopped before Item No. " + std::to_string(summary.walked) + ": " +
                         std::to_string(summary.entries - summary.walked) + " entries not sent");
  }
  progress_.SetStatusText(SummaryText(summary));
  SaveLog(summary);
  // The lock is released only after the log is saved, so the whole run, dialogs included, holds
  // the target.
  lock_.reset();
  return summary;
}

bool ImportRun::GoOnWithoutJournal(const std::string& reason, ImportSummary& summary) {
  // The option skips the question. In both cases journalTarget_ stays unset, so Record writes
  // nothing and imported_ stays all null.
  if (options_.withoutUsableJournal || progress_.ConfirmWithoutJournal(reason)) {
    // Without its journal the run still sends; it neither skips nor records.
    journalProblem_ = "Import journal not used: " + reason;
    return true;
  }
  summary.journalRefused = reason;
  return false;
}

bool ImportRun::ConsultJournal(const TItemList& itemList, ImportSummary& summary) {
  // Everything from an earlier consultation is cleared first, so an early return leaves no stale
  // skips or target.
  imported_.assign(itemList.size(), nullptr);
  journalTarget_.reset();
  lock_.reset();
  journalIndex_ = {};
  journalNotes_.clear();
  journalProblem_.clear();
  // Without a journal every entry is sent and nothing is recorded.
  if (!options_.journal)
    return true;
  const JournalTarget target{JournalServerText(options_.serverAddress), server_.accountId(),
                             options_.TargetContainerId};
  if (options_.recordInJournal) {
    // The lock is taken only when recording; a dry run reads the journal without it.
    Result<std::optional<FileLock>> lock =
        FileLock::TryAcquire(JournalLockPath(options_.journal->Path(), target));
    // An error while locking can be passed over. A held lock (an empty optional) returns busy
    // without asking.
    if (!lock)
      return GoOnWithoutJournal(lock.text(), summary);
    if (!*lock) {
      summary.busy = true;
      return false;
    }
    lock_ = std::move(*std::move(lock).value());
  }
  const Result<JournalContents> contents = options_.journal->Read();
  if (!contents)
    return GoOnWithoutJournal(contents.text(), summary);
  // Appending is tried before anything is sent, so a journal that cannot take a line (a full
  // disk, a read-only folder) stops the run while nothing is lost yet.
  if (options_.recordInJournal) {
    if (const Status writable = options_.journal->CheckWritable(); !writable)
      return GoOnWithoutJournal(writable.text(), summary);
  }
  // The index keeps only the lines of this server, account and folder.
  journalIndex_ = JournalIndex(*contents, target);
  for (const std::string& note : contents->notes) {
    journalNotes_.push_back(note);
    progress_.ShowNote(note);
  }
  // Set only after every check has passed. Record relies on it to know that the journal is in use.
  journalTarget_ = target;
  imported_ = ImportedEntries(itemList, options_.tab, journalIndex_);
  RerunQuestion question;
  question.entries = itemList.size();
  std::string latest;
  for (const JournalLine* line : imported_) {
    if (line) {
      ++question.imported;
      // latest starts empty and keeps the largest time text. This relies on the time texts sorting
      // in time order.
      latest = std::max(latest, line->time);
    }
  }
  // With no entry seen before, there is no question, and the run sends everything and still
  // records.
  if (question.imported == 0)
    return true;
  question.date = JournalDateText(latest);
  switch (progress_.ChooseRerun(question)) {
    case RerunChoice::SkipImported:
      return true;
    case RerunChoice::SendAll:
      // SendAll drops the skips, but journalTarget_ stays set, so this run's entries are still
      // recorded.
      imported_.assign(itemList.size(), nullptr);
      return true;
    case RerunChoice::Cancel:
      break;
  }
  // Only Cancel reaches this point; Run then marks the summary declined.
  return false;
}

void ImportRun::Skip(std::size_t k, const ItemEntry& entry, const JournalLine& line) {
  progress_.StepProgress();
  progress_.EntrySkipped(k, entry.name);
  const std::string label = LogLabel(k, entry.name) + "\" -> ";
  // This is the picture whose line was shared from its contact, which was stored without it.
  if (line.withoutPicture && entry.kind == ItemKind::Picture) {
    ImportLog_.push_back(label + "skipped: its contact was stored without it before");
  } else if (line.withoutPicture) {
    // Said by name: the user may add the picture on the server by hand.
    ImportLog_.push_back(label + "skipped, " + kWithoutPictureText +
                         ": its picture did not arrive, and it cannot be added to the stored "
                         "contact");
    progress_.ShowNote(ImportLog_.back());
  } else if (ChangedSince(entry, line)) {
    ImportLog_.push_back(label + "skipped, " + kChangedSinceImportText +
                         ": changed in Outlook on " + entry.lastModified +
                         ", after its import; --again sends it");
    progress_.ShowNote(ImportLog_.back());
  } else {
    ImportLog_.push_back(label + kSkippedLogText);
  }
  // Cleared so that a contact after a skipped entry never reuses an earlier upload.
  pictureReady_ = false;
  // What follows a skipped series or changed occurrence links to the uid the server gave it,
  // as if it had just been sent.
  if (line.source.kind == JournalKind::Event || line.source.kind == JournalKind::Occurrence)
    LastUid_ = line.uid;
}

void ImportRun::Record(const ItemEntry& entry, EntryKind kind, const std::string& result,
                       bool withoutPicture) {
  // Nothing is written without a usable journal target, or in a dry run.
  if (!journalTarget_ || !options_.recordInJournal)
    return;
  const std::optional<JournalItem> item = JournalItemOf(entry, kind);
  if (!item)
    return;
  const Status appended =
      options_.journal->Append(*journalTarget_, *item, UidOf(result).value_or(""), IdOf(result),
                               entry.lastModified, withoutPicture);
  // Only the first failed append is reported; later ones return silently because journalProblem_
  // is set by then.
  if (appended || !journalProblem_.empty())
    return;
  journalLost_ = true;
  const std::string& problem = appended.text();
  journalProblem_ = "Import journal \"" + options_.journal->Path() + "\" not written: " + problem;
  ImportLog_.push_back(journalProblem_);
  progress_.ShowMessage("Das Importjournal \"" + options_.journal->Path() +
                        "\" konnte nicht geschrieben werden: " + problem +
                        "\r\n\r\nDer Import geht weiter; ein erneuter Import sendet die Einträge "
                        "dieses Laufs noch einmal.");
}

void ImportRun::SaveLog(ImportSummary& summary) {
  // With an empty log, no save dialog is offered.
  if (ImportLog_.empty())
    return;
  const std::string bytes = LogFileText(ImportLog_);
  std::string suggested = options_.logFileName;
  // The loop repeats until a write succeeds or the dialog is cancelled. Each failed path is
  // offered again as the next suggestion.
  while (const std::optional<std::string> path = progress_.ChooseLogFile(suggested)) {
    const Status written = WriteUserFile(*path, bytes);
    if (written) {
      summary.logFile = *path;
      return;
    }
    progress_.ShowMessage("Das Protokoll konnte nicht in die Datei \"" + *path +
                          "\" geschrieben werden: " + written.text());
    suggested = *path;
  }
}

}  // namespace ravlen
