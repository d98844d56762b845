#pragma once

// The Outlook reader: one automation connection to Outlook for the whole program, its stores and
// the folders below a store's root, and the reading of a folder into the item list.

#include <cstdint>
#include <string>
#include <vector>

namespace ravlen {

// One element per store, in Outlook's order: the store's StoreID.
using TStoreArray = std::vector<std::string>;

// A folder directly below the current store's root. Kind is Outlook's default-folder number of
// the kind of item it holds: 10 contacts, 9 calendar, 13 tasks, -1 anything else.
struct TFolder {
  std::string Name;  // UTF-8
  std::int32_t Kind = -1;
};
using TFolderArray = std::vector<TFolder>;

inline constexpr std::int32_t kFolderKindContacts = 10;
inline constexpr std::int32_t kFolderKindCalendar = 9;
inline constexpr std::int32_t kFolderKindTasks = 13;
inline constexpr std::int32_t kFolderKindOther = -1;

// The item list: entries "label=value", filled by ReadFolder and walked by the import run.
using TItemList = std::vector<std::string>;

// What the reader shows while it reads. The reader never waits for user input through it, so a
// GUI implements it with its status bar, progress bar and an immediate repaint, and a console
// program by printing.
class ReaderProgress {
 public:
  virtual ~ReaderProgress() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetProgressMaximum(std::int32_t maximum) = 0;
  virtual void SetProgressPosition(std::int32_t position) = 0;
  // Advances the progress bar by its step, which is 1.
  virtual void StepProgress() = 0;
  // Repaints the main window at once without handling any other window message.
  virtual void RepaintMainWindow() = 0;
  // An item that could not be read: text is the whole box text, "Zeile 3, Fehler Exception: ...".
  // A GUI shows it in an error box with OK and Cancel; either button goes on with the next item.
  virtual void ShowItemError(const std::string& text) = 0;
};

// Where the reader reports to; nullptr (the start value) reports nowhere. The object must stay
// alive while it is set.
void SetReaderProgress(ReaderProgress* progress);

// True when Outlook is reached and its version is known. Each call replaces the connection. On
// failure `reason` (when given) says what failed, for the user.
bool OutlookConnect(std::string* reason = nullptr);
// Ends the connection and the thread's use of COM. Errors are not caught.
void OutlookDisconnect();

// The stores' StoreIDs. Automation errors (EOleException) pass to the caller.
TStoreArray GetStores();
// Display name of a store.
std::string GetStoreName(const std::string& storeId);
// Makes a store current; storeId is a text that GetStores delivered.
void SelectStore(const std::string& storeId);
// The folders directly below the current store's root.
TFolderArray GetFolders();
// Number of items of a direct subfolder of the current root, addressed by its name. An
// automation error becomes one with the message: Unknown number of items in folder "<name>"!
std::int32_t GetItemCount(const std::string& folderName);

// Reads every item of a direct subfolder of the current root into itemList, behind what it
// holds, reporting progress and each failed item through the ReaderProgress. An item that fails
// adds nothing and the read goes on. Returns true when all items were visited; errors outside
// the items (the folder's kind and count) pass to the caller.
bool ReadFolder(const std::string& folderName, TItemList& itemList);

}  // namespace ravlen
