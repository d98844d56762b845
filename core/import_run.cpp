#include "core/import_run.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "zelmo/json_text.h"
#include "zelmo/record_format.h"

namespace ravlen {
namespace {

std::int32_t BarValue(std::size_t n) {
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(n < kMax ? n : kMax);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// "Item No. 3"Name": the position and the name as the log lines begin.
std::string LogLabel(std::size_t k, const std::string& name) {
  return "Item No. " + std::to_string(k) + "\"" + name;
}

// The log lines of a failed entry, by what was sent.
std::vector<std::string> LogLines(EntryKind kind, const std::string& label,
                                  const std::string& reason, const std::string& request) {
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
  return {label + "\" is empty -> no import"};
}

// The "uid" of a saved event or exception, as the record of a changed occurrence needs it.
std::optional<std::string> UidOf(const std::string& result) {
  const nlohmann::json answer = nlohmann::json::parse(result, nullptr, false);
  if (answer.is_discarded() || !answer.is_object())
    return std::nullopt;
  const auto uid = answer.find("uid");
  if (uid == answer.end() || !uid->is_string() || uid->get_ref<const std::string&>().empty())
    return std::nullopt;
  return uid->get<std::string>();
}

// Paths are UTF-8; on Windows this makes the wide-character open find the right file.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Empty when written, else the reason.
std::string WriteFile(const std::string& path, const std::string& bytes) {
  errno = 0;
  std::ofstream file(PathOf(path), std::ios::binary | std::ios::trunc);
  if (file) {
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
  }
  if (file)
    return {};
  return std::generic_category().message(errno ? errno : EIO);
}

}  // namespace

PreparedEntry PrepareEntry(const ItemEntry& entry, ZelmoTab tab,
                           const std::string& targetContainerId, const std::string& accountId,
                           const std::string& contactId) {
  PreparedEntry prepared;
  prepared.name = entry.name;
  if (entry.IsEmpty())
    return prepared;
  const bool picture = entry.kind == ItemKind::Picture;
  // A picture's path sent to another tab goes where a record would.
  const RecordBody body = picture ? RecordBody(entry.picturePath) : entry.record;
  switch (tab) {
    case ZelmoTab::Addressbook:
      if (picture) {
        prepared.kind = EntryKind::Picture;
        prepared.text = entry.picturePath;
        return prepared;
      }
      prepared.kind = EntryKind::Contact;
      prepared.record = RecordBody(ContactRecordHead(targetContainerId, accountId));
      break;
    case ZelmoTab::Calendar:
      prepared.kind =
          body.Has(RecordSlot::SeriesUid) ? EntryKind::RecurException : EntryKind::Event;
      prepared.record = RecordBody(EventRecordHead(targetContainerId, accountId, contactId));
      break;
    case ZelmoTab::Tasks:
      prepared.kind = EntryKind::Task;
      prepared.record = RecordBody(TaskRecordHead(targetContainerId, accountId));
      break;
  }
  prepared.record.Append(body).Append("}");
  prepared.text = prepared.record.Render();
  return prepared;
}

ImportRun::ImportRun(ZelmoServer& server, ImportProgress& progress, ImportOptions options)
    : server_(server), progress_(progress), options_(std::move(options)) {}

std::string ImportRun::SummaryText(const ImportSummary& summary) {
  if (!summary.stopped)
    return std::to_string(summary.entries) + kImportedSummaryText;
  return std::to_string(summary.walked) + kImportedSummaryText + " - abgebrochen, " +
         std::to_string(summary.entries - summary.walked) + " von " +
         std::to_string(summary.entries) + " Einträgen nicht übertragen";
}

std::string ImportRun::LogFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string ImportRun::ShowServerError(const std::string& name) const {
  const std::string& reason = server_.LastCallError().text;
  const std::string error = JsonMemberText(reason, "error");
  if (error.empty() || error.front() != '{')
    return reason;
  const std::string message = ReplaceAll(JsonMemberText(error, "message"), "&quot;", "\"");
  return "Der Eintrag \"" + name + "\" verursachte folgenden Fehler: \r\n\r\n" + message;
}

void ImportRun::Fail(std::size_t k, const PreparedEntry& prepared, const std::string& boxText,
                     const std::vector<std::string>& logLines) {
  ++ErrorCount_;
  // The user asked for the stop; a box per cut call would only repeat it.
  progress_.EntryFailed(k, prepared.name, boxText, ShowErrors_ && !cancelled_);
  ImportLog_.insert(ImportLog_.end(), logLines.begin(), logLines.end());
}

void ImportRun::SendEntry(std::size_t k, const ItemEntry& entry) {
  const bool pictureBefore = pictureReady_;
  pictureReady_ = false;
  const PreparedEntry prepared = PrepareEntry(entry, options_.tab, options_.TargetContainerId,
                                              server_.accountId(), server_.contactId());
  const std::string label = LogLabel(k, prepared.name);
  std::string request = prepared.text;

  // The box text and log lines for a failure whose reason is `reason`.
  const auto fail = [&](const std::string& boxText, const std::string& reason) {
    cancelled_ = cancelled_ || server_.LastCallError().kind == TZ20RpcErrorKind::Cancelled;
    Fail(k, prepared, boxText, LogLines(prepared.kind, label, reason, request));
  };
  const auto failed = [&] { return server_.LastCallError().kind != TZ20RpcErrorKind::None; };
  const auto reason = [&] { return server_.LastCallError().text; };

  try {
    switch (prepared.kind) {
      case EntryKind::Empty:
        break;
      case EntryKind::Picture:
        server_.UploadTempFile(prepared.text, LastUpload_);
        if (failed()) {
          fail(ShowServerError(prepared.name), reason());
        } else {
          pictureReady_ = true;
        }
        break;
      case EntryKind::Contact:
        if (pictureBefore) {
          request = prepared.record.Render({LastUpload_.id, LastUpload_.time, std::nullopt});
        } else {
          // Its picture did not reach the server (that failure is reported already): the
          // contact is stored without one rather than refused for naming a missing file.
          SlotValues withoutPicture;
          withoutPicture.picture = false;
          request = prepared.record.Render(withoutPicture);
        }
        server_.SaveContact(request, options_.duplicateCheck);
        if (failed())
          fail(ShowServerError(prepared.name), reason());
        break;
      case EntryKind::Event: {
        const std::string result = server_.SaveEvent(request, false);
        if (failed()) {
          LastUid_.clear();
          fail(reason(), reason());
          break;
        }
        const std::optional<std::string> uid = UidOf(result);
        LastUid_ = uid.value_or("");
        if (!uid) {
          const std::string reason = "ERROR: The server's answer holds no uid: " + result;
          fail(reason, reason);
        }
        break;
      }
      case EntryKind::RecurException: {
        SlotValues series;
        series.seriesUid = JsonEscape(LastUid_);
        request = prepared.record.Render(series);
        const std::string result = server_.CreateRecurException(request, false, false, false);
        if (failed()) {
          fail(reason(), reason());
          break;
        }
        const std::optional<std::string> uid = UidOf(result);
        if (uid) {
          LastUid_ = *uid;
        } else {
          const std::string reason = "ERROR: The server's answer holds no uid: " + result;
          fail(reason, reason);
        }
        break;
      }
      case EntryKind::Task:
        server_.SaveTask(request);
        if (failed())
          fail(reason(), reason());
        break;
    }
  } catch (const std::exception& e) {
    const std::string reason = std::string("ERROR: ") + e.what();
    Fail(k, prepared, reason, LogLines(prepared.kind, label, reason, request));
  }
}

ImportSummary ImportRun::Run(const TItemList& itemList) {
  ImportSummary summary;
  summary.entries = itemList.size();
  if (options_.TargetContainerId.empty()) {
    progress_.ShowInformation(kNoTargetCaption, kNoTargetText);
    return summary;
  }
  summary.started = true;
  ImportLog_.clear();
  progress_.SetProgressMaximum(BarValue(itemList.size()));
  progress_.SetProgressPosition(0);
  LastUid_.clear();
  ErrorCount_ = 0;
  ShowErrors_ = true;
  LastUpload_ = {};
  pictureReady_ = false;
  cancelled_ = false;

  for (std::size_t k = 0; k < itemList.size(); ++k) {
    if (progress_.StopRequested())
      break;
    const ItemEntry& entry = itemList[k];
    const std::string& name = entry.name;
    ++summary.walked;
    if (entry.IsEmpty()) {
      ++summary.empty;
      progress_.StepProgress();
      progress_.ShowMessage(name + kMarkedDeletedText);
      ImportLog_.push_back(LogLines(EntryKind::Empty, LogLabel(k, name), "", "").front());
      continue;
    }
    progress_.SetStatusText(kImportingText + name);
    progress_.StepProgress();
    progress_.ProcessPendingEvents();
    SendEntry(k, entry);
    if (cancelled_)
      break;
    if (ShowErrors_ && ErrorCount_ == kErrorsBeforeSilentMode &&
        progress_.ConfirmSilentMode(kSilentModeQuestion)) {
      ShowErrors_ = false;
    }
  }
  summary.failed = ErrorCount_;
  if (summary.walked < summary.entries) {
    summary.stopped = true;
    ImportLog_.push_back("Import stopped before Item No. " + std::to_string(summary.walked) + ": " +
                         std::to_string(summary.entries - summary.walked) + " entries not sent");
  }
  progress_.SetStatusText(SummaryText(summary));
  SaveLog(summary);
  return summary;
}

void ImportRun::SaveLog(ImportSummary& summary) {
  if (ImportLog_.empty())
    return;
  const std::string bytes = LogFileText(ImportLog_);
  std::string suggested = options_.logFileName;
  while (const std::optional<std::string> path = progress_.ChooseLogFile(suggested)) {
    const std::string problem = WriteFile(*path, bytes);
    if (problem.empty()) {
      summary.logFile = *path;
      return;
    }
    progress_.ShowMessage("Das Protokoll konnte nicht in die Datei \"" + *path +
                          "\" geschrieben werden: " + problem);
    suggested = *path;
  }
}

}  // namespace ravlen
