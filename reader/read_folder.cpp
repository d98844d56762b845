/*
 * Reads a folder of the selected store into the item list: the folder's DefaultItemType picks one
 * converter, which is called for each index from 1 to the folder's count through a single
 * FolderItems, and each item's entries or error go to the list and to the progress before the next
 * index.
 */
#include <exception>
#include <iterator>

#include "base/errors.h"
#include "reader/appointment_item.h"
#include "reader/contact_item.h"
#include "reader/item_entry.h"
#include "reader/item_reading.h"
#include "reader/outlook.h"
#include "reader/task_item.h"

namespace ravlen {

namespace {

// Drops every report; ShowItemNote keeps the base class's empty body.
class NoProgress : public ReaderProgress {
 public:
  void SetStatusText(const std::string&) override {}
  void SetProgressMaximum(std::int32_t) override {}
  void SetProgressPosition(std::int32_t) override {}
  void StepProgress() override {}
  void RepaintMainWindow() override {}
  void ShowItemError(const std::string&) override {}
};

// Outlook's DefaultItemType of the folders that the reader converts.
constexpr std::int32_t kAppointmentItem = 1;
constexpr std::int32_t kContactItem = 2;
constexpr std::int32_t kTaskItem = 3;

// A folder of any other type still has each index visited, but every item yields an empty list, so
// nothing is appended.
TItemList ReadItem(std::int32_t itemType, FolderItems& items, std::int32_t index) {
  switch (itemType) {
    case kContactItem:
      return ReadContactItem(items, index);
    case kAppointmentItem:
      return ReadAppointmentItem(items, index);
    case kTaskItem:
      return ReadTaskItem(items, index);
    default:
      return {};
  }
}

}  // namespace

// One function-local instance, made on the first call and shared by every caller.
ReaderProgress& SilentProgress() {
  static NoProgress silent;
  return silent;
}

bool OutlookSession::ReadFolder(const TFolder& folder, TItemList& itemList,
                                ReaderProgress& progress) {
  // FolderOf finds the folder by its EntryID, or by its Name where the EntryID is empty.
  return ReadFolderAt(FolderOf(folder), folder.Name, itemList, progress);
}

bool OutlookSession::ReadFolder(const std::string& folderName, TItemList& itemList,
                                ReaderProgress& progress) {
  return ReadFolderAt(FolderAtListedPath(folderName), folderName, itemList, progress);
}

bool OutlookSession::ReadFolderAt(const AutomationObjectPtr& folder, const std::string& folderName,
                                  TItemList& itemList, ReaderProgress& progress) {
  // Read outside the try below, so a failure here reaches the caller as the automation error
  // itself, not as an EItemCount.
  const std::int32_t itemType = folder->Invoke("DefaultItemType").ToInt32();
  progress.SetProgressPosition(0);
  std::int32_t n = 0;
  try {
    n = folder->Invoke("Items").ToObject()->Invoke("Count").ToInt32();
  } catch (const EOleException& e) {
    throw EItemCount("Unknown number of items in folder \"" + folderName + "\"!", e.Message());
  }
  progress.SetProgressMaximum(n);
  progress.SetStatusText("Einträge lesen - bitte Sicherheitsabfrage bestätigen!");
  progress.RepaintMainWindow();

  // The folder once found is kept; only its items are asked for again after a failure.
  FolderItems items([folder] { return folder; }, storeId_, folderName, progress, *pictures_, now_,
                    regional_);
  // Outlook's Items collection counts from 1, so the index runs from 1 to n; with n of 0 or less
  // the loop does nothing and the final status is still set.
  for (std::int32_t i = 1; i <= n; ++i) {
    std::string error;
    try {
      // Appended only once the converter has returned: a failed item leaves the list as it was.
      TItemList entries = ReadItem(itemType, items, i);
      for (const ItemEntry& entry : entries) {
        if (entry.kind == ItemKind::NotImported) {
          progress.ShowItemNote("Zeile " + std::to_string(i) + ": " + entry.note);
        }
      }
      itemList.insert(itemList.end(), std::make_move_iterator(entries.begin()),
                      std::make_move_iterator(entries.end()));
    } catch (const std::exception& e) {
      // ErrorText gives the text shown after "Fehler"; a thrown value that is not a std::exception
      // gets the fixed text below.
      error = ErrorText(e);
    } catch (...) {
      error = "Exception: unknown error";
    }
    if (!error.empty()) {
      progress.ShowItemError("Zeile " + std::to_string(i) + ", Fehler " + error);
    }
    // The status names the last entry in the whole list, which can come from an earlier item or an
    // earlier read.
    if (!itemList.empty()) {
      progress.SetStatusText("Lese \"" + itemList.back().name + "\"");
      progress.StepProgress();
      progress.RepaintMainWindow();
    }
  }
  progress.SetStatusText("Daten aus Outlook erfolgreich gelesen...");
  return true;
}

}  // namespace ravlen
