// A run into a folder that entries of the item list reached before: which entries the journal
// shows there, and the question what to send.

#include "core/import_run.h"

namespace ravlen {

// A changed occurrence is keyed by its series' item plus its original date; every other recorded
// kind is keyed by its own item. An empty EntryID or an empty date gives no key.
std::optional<JournalItem> JournalItemOf(const ItemEntry& entry, EntryKind kind) {
  JournalItem item;
  switch (kind) {
    case EntryKind::Empty:
    case EntryKind::Picture:
      return std::nullopt;
    case EntryKind::Contact:
      item.kind = JournalKind::Contact;
      break;
    case EntryKind::Event:
      item.kind = JournalKind::Event;
      break;
    case EntryKind::Task:
      item.kind = JournalKind::Task;
      break;
    case EntryKind::RecurException:
      item.kind = JournalKind::Occurrence;
      item.item = entry.series;
      item.originalDate = entry.originalDate;
      // Returns here because the occurrence's item is the series item, not entry.item, which the
      // shared tail below would use.
      return item.item.entryId.empty() || item.originalDate.empty()
                 ? std::nullopt
                 : std::optional<JournalItem>(item);
  }
  item.item = entry.item;
  if (item.item.entryId.empty()) {
    return std::nullopt;
  }
  return item;
}

std::vector<const JournalLine*> ImportedEntries(const TItemList& items, DataKind tab,
                                                const JournalIndex& index) {
  // One slot per entry, null for an entry not seen before. An empty index yields all nulls without
  // looking at any entry.
  std::vector<const JournalLine*> imported(items.size(), nullptr);
  if (index.Empty()) {
    return imported;
  }
  for (std::size_t k = 0; k < items.size(); ++k) {
    const EntryKind kind = EntryKindOf(items[k], tab);
    const std::optional<JournalItem> item = JournalItemOf(items[k], kind);
    if (!item) {
      continue;
    }
    // The series is looked up as an Event under the series item. Without that line the occurrence
    // is not skipped, since its series will be sent anew.
    if (kind == EntryKind::RecurException) {
      JournalItem series;
      series.kind = JournalKind::Event;
      series.item = items[k].series;
      if (index.Find(series) == nullptr) {
        continue;
      }
    }
    imported[k] = index.Find(*item);
    // The picture right before a contact belongs to it and goes (or stays) with it.
    if (imported[k] && kind == EntryKind::Contact && k > 0 &&
        EntryKindOf(items[k - 1], tab) == EntryKind::Picture &&
        items[k - 1].item == items[k].item) {
      imported[k - 1] = imported[k];
    }
  }
  return imported;
}

std::string RerunQuestionText(const RerunQuestion& question) {
  // For example, imported 3 and entries 10 give "3 von 10 … übrigen 7 …".
  return std::to_string(question.imported) + " von " + std::to_string(question.entries) +
         " Einträgen wurden bereits am " + question.date +
         " in diesen Ordner importiert. Nur die übrigen " +
         std::to_string(question.entries - question.imported) + " übertragen?";
}

}  // namespace ravlen
