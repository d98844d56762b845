/*
 * Reads one task from a folder's items into an item entry. The label is the subject with the start
 * date, and the record is a run of JSON members: summary, due, class, description, percent,
 * priority, an optional alarm, and completion or status. The entry also carries the item's
 * identity and last modification, for telling items apart and noticing changes.
 */
#include "reader/task_item.h"

#include "base/errors.h"
#include "reader/item_reading.h"
#include "reader/outlook.h"
#include "reader/value_text.h"

namespace ravlen {

namespace {

// Outlook's TaskStatus values.
constexpr std::int32_t kTaskNotStarted = 0;
constexpr std::int32_t kTaskInProgress = 1;
constexpr std::int32_t kTaskWaiting = 3;
constexpr std::int32_t kTaskDeferred = 4;

// Due dates from here on (Outlook's 4501-01-01 for "none" among them) mean no due date.
const OleDate& DueLimit() {
  // 2099-12-31 23:59:59.999; any due date at or after it, such as 4501-01-01, counts as none.
  static const OleDate limit = OleDate::FromParts({2099, 12, 31, 23, 59, 59, 999});
  return limit;
}

std::string Decimal(const Variant& value) {
  return std::to_string(value.ToInt32());
}

}  // namespace

TItemList ReadTaskItem(const OutlookSession& session, const std::string& folderName,
                       std::int32_t index) {
  // Opens the folder's items for this single read; the other overload lets a caller reuse them.
  FolderItems items(session, folderName);
  return ReadTaskItem(items, index);
}

TItemList ReadTaskItem(FolderItems& items, std::int32_t index) {
  const RegionalSettings& regional = items.Regional();
  AutomationObjectPtr task;
  try {
    // Only a failure to fetch the item gets the reading-error message; failures in later property
    // reads propagate as they are.
    task = items.Fetch(index);
  } catch (const EOleException& e) {
    throw ReadingError("property", items.FolderName(), e);
  }

  const Variant subject = task->Invoke("Subject");
  ItemEntry entry;
  entry.kind = ItemKind::Task;
  entry.name = LabelText(subject.ToText(regional)) + " (" +
               ShortDateText(task->Invoke("StartDate"), regional) + ")";
  std::string result = "\"summary\":\"" + JsonText(subject, regional) + "\",";
  const Variant due = task->Invoke("DueDate");
  if (due.ToDate(regional) < DueLimit()) {
    result += "\"due\":\"" + DateText(due, regional) + "\",";
  } else {
    result += "\"due\":null,";
  }
  // Any sensitivity above 0 is written as PRIVATE.
  result += task->Invoke("Sensitivity").ToInt32() > 0 ? "\"class\":\"PRIVATE\","
                                                      : "\"class\":\"PUBLIC\",";
  result += "\"description\":\"" + JsonText(task->Invoke("Body"), regional) + "\",";
  result += "\"percent\":\"" + Decimal(task->Invoke("PercentComplete")) + "\",";
  result += "\"priority\":\"" + Decimal(task->Invoke("Importance")) + "\",";
  if (task->Invoke("ReminderSet").ToBool()) {
    result += "\"alarms\":[{\"alarm_time\":\"" + DateText(task->Invoke("ReminderTime"), regional) +
              "\",\"minutes_before\":\"custom\"}],";
  }
  const bool complete = task->Invoke("Complete").ToBool();
  // A complete task takes its completion date and status 4 whatever its Status says; an incomplete
  // task with a status outside the four listed gets no status_id member.
  if (complete) {
    result += "\"completed\":\"" + DateText(task->Invoke("DateCompleted"), regional) + "\",";
    result += "\"status_id\":4,";
  } else {
    switch (task->Invoke("Status").ToInt32()) {
      case kTaskInProgress:
        result += "\"status_id\":6,";
        break;
      case kTaskDeferred:
      case kTaskWaiting:
        result += "\"status_id\":8,";
        break;
      case kTaskNotStarted:
        result += "\"status_id\":2,";
        break;
      default:
        break;
    }
  }
  // Every member is written with a trailing comma; the last one's is removed so the members can be
  // joined into an object.
  if (result.back() == ',') {
    result.pop_back();
  }
  entry.record.Append(result);
  entry.item = IdentityOf(task, items.StoreId());
  entry.lastModified = LastModifiedOf(task);
  return {std::move(entry)};
}

}  // namespace ravlen
