#pragma once

// The Outlook reader: a session with Outlook (or a mailbox or data file standing in for it), its
// stores and the folders below a store's root, and the reading of a folder into the item list.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "base/picture_folder.h"
#include "base/regional_settings.h"
#include "base/result.h"
#include "reader/item_entry.h"
#include "sources/automation/automation.h"
#include "sources/data_files/password_source.h"

namespace ravlen {

// One element per store, in Outlook's order: the store's StoreID.
using TStoreArray = std::vector<std::string>;

// A folder below the current store's root, at any depth. Name is its path below the root
// (reader/folder_path.h): "Kalender/Feiertage", a top-level folder's plain name, the second of
// two same-named folders "Kontakte [2]". Kind is Outlook's default-folder number of the kind of
// item it holds: 10 contacts, 9 calendar, 13 tasks, -1 anything else. EntryID is the folder's
// identity in its store (Outlook's EntryID; a data file's names the folder's node), by which it is
// found again, whatever its name; empty where the source gives none (then it is found by Name).
struct TFolder {
  std::string Name;  // UTF-8
  std::int32_t Kind = -1;
  std::string EntryID;
};
using TFolderArray = std::vector<TFolder>;

inline constexpr std::int32_t kFolderKindContacts = 10;
inline constexpr std::int32_t kFolderKindCalendar = 9;
inline constexpr std::int32_t kFolderKindTasks = 13;
inline constexpr std::int32_t kFolderKindOther = -1;

// The item list: filled by ReadFolder and walked by the import run.
using TItemList = std::vector<ItemEntry>;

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
  // An item left out on purpose, not an error: "Zeile 3: Verteilerliste, nicht importiert".
  // Needs no box; the entry with its note is in the item list for the import's log.
  virtual void ShowItemNote(const std::string& text) { (void)text; }
};

// A progress that shows nothing.
ReaderProgress& SilentProgress();

// A session used from another thread than the one that made it. Outlook's objects belong to
// the thread that made them (COM's apartments), so the session refuses rather than crashing.
class EForeignThread : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EForeignThread"; }
};

// GetItemCount's error: its message is the one the user always got ("Unknown number of items in
// folder ..."); Reason() keeps what failed below it (for a data file: the file and why), for a
// listing that marks the folder and goes on.
class EItemCount : public EOleException {
 public:
  EItemCount(const std::string& message, std::string reason)
      : EOleException(message), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// Where a session's Outlook comes from.
struct OutlookSource {
  enum class Kind {
    Outlook,      // Outlook itself, through COM (Windows only)
    MailboxFile,  // a JSON mailbox file
    DataFile,     // an Outlook data file (PST or OST)
  };
  Kind kind = Kind::Outlook;
  std::string path;         // the file, for MailboxFile and DataFile (UTF-8)
  PasswordSource password;  // DataFile: asked when the file is protected; empty gives none

  // A mailbox or data file, told by its signature.
  static OutlookSource ForFile(std::string path, PasswordSource password = {});
};

// A new Application object for the source: Outlook through COM, or one served from the file. A
// failure says why there is none (kind Refused: a protected data file's password was not given
// or was wrong).
Result<AutomationObjectPtr> OpenApplication(const OutlookSource& source);

// How a session gets its Application object: OpenApplication, unless the caller puts something
// of its own around it.
using ApplicationOpener = std::function<Result<AutomationObjectPtr>(const OutlookSource&)>;

// One connection to Outlook: its application and MAPI namespace, the store selected, and the
// reading of folders. Every call must come from the thread that made the session; any other
// raises EForeignThread and touches nothing. Sessions are independent of each other.
class OutlookSession {
 public:
  // open: how the source's Application object is made (tests wrap it); now: the time against
  // which a read tells what has ended (a series' reminder): the system's clock in the program, a
  // fixed time in a test.
  // regional: how dates are written into labels and records (the front end reads the system's).
  explicit OutlookSession(OutlookSource source, ApplicationOpener open = OpenApplication,
                          Clock now = SystemNow,
                          RegionalSettings regional = LoadSystemRegionalSettings());
  OutlookSession(OutlookSource source, Clock now,
                 RegionalSettings regional = LoadSystemRegionalSettings())
      : OutlookSession(std::move(source), OpenApplication, std::move(now), std::move(regional)) {}
  // Ends the connection (and the thread's use of COM) when one was made.
  ~OutlookSession();
  OutlookSession(const OutlookSession&) = delete;
  OutlookSession& operator=(const OutlookSession&) = delete;

  const OutlookSource& Source() const { return source_; }
  const Clock& Now() const { return now_; }
  const RegionalSettings& Regional() const { return regional_; }
  // Dates are written in these from the next read on.
  void UseRegionalSettings(RegionalSettings regional) { regional_ = std::move(regional); }

  // Good when Outlook is reached and its version is known. Each call replaces the connection. A
  // failure says what failed, for the user; its kind is Refused when a protected data file's
  // password was not given or was wrong, else Outlook.
  Status OutlookConnect();
  // Ends the connection and the thread's use of COM. Errors are not caught.
  void OutlookDisconnect();

  // The stores' StoreIDs. Automation errors (EOleException) pass to the caller.
  TStoreArray GetStores();
  // Display name of a store.
  std::string GetStoreName(const std::string& storeId);
  // Makes a store current; storeId is a text that GetStores delivered.
  void SelectStore(const std::string& storeId);
  // Every folder below the current store's root at every depth: depth first, each folder before
  // the folders inside it, each level in Outlook's order, with its EntryID.
  TFolderArray GetFolders();
  // Number of items of a folder of the current store: one that GetFolders gave (found by its
  // EntryID), or addressed by its path as GetFolders lists it. An automation error becomes an
  // EItemCount with the message: Unknown number of items in folder "<name>"!
  std::int32_t GetItemCount(const TFolder& folder);
  std::int32_t GetItemCount(const std::string& folderName);

  // Reads every item of a folder of the current store (one that GetFolders gave, or by its path)
  // into itemList, behind what it holds, reporting progress and each failed item through
  // `progress`. An item that fails adds nothing and the read goes on. Returns true when all items
  // were visited; errors outside the items (the folder's kind and count) pass to the caller.
  bool ReadFolder(const TFolder& folder, TItemList& itemList, ReaderProgress& progress);
  bool ReadFolder(const std::string& folderName, TItemList& itemList, ReaderProgress& progress);

  // Where the contact pictures of the reads go: the session's own folder, removed with the
  // session, unless the caller gives one that outlives it (a window whose item list outlives a
  // session). The folder must outlive the session's reads.
  void UsePictureFolder(PictureFolder& folder) { pictures_ = &folder; }
  PictureFolder& Pictures() const { return *pictures_; }

  // What the connection holds; empty until OutlookConnect (and SelectStore).
  std::uint16_t MajorVersion() const;
  AutomationObjectPtr Application() const;
  AutomationObjectPtr Namespace() const;
  const std::string& SelectedStoreId() const;
  // The current store's root folder. No connection or no store selected raises an automation
  // error rather than calling nothing.
  AutomationObjectPtr SelectedRoot() const;

 private:
  void CheckThread() const;
  AutomationObjectPtr ConnectedNamespace() const;
  AutomationObjectPtr StoreRoot(const std::string& storeId) const;
  // The folder by its EntryID in the selected store, by its path where it has none.
  AutomationObjectPtr FolderOf(const TFolder& folder) const;
  // The folder at a path: by its EntryID where GetFolders listed it so, else level by level.
  AutomationObjectPtr FolderAtListedPath(const std::string& path) const;
  bool ReadFolderAt(const AutomationObjectPtr& folder, const std::string& folderName,
                    TItemList& itemList, ReaderProgress& progress);
  bool HasStores() const;

  OutlookSource source_;
  ApplicationOpener open_;
  Clock now_;
  RegionalSettings regional_;
  std::thread::id thread_;
  bool connected_ = false;  // OutlookConnect was called and not yet ended
  AutomationObjectPtr application_;
  AutomationObjectPtr namespace_;
  AutomationObjectPtr root_;
  // The EntryIDs of the selected store's folders by their paths, as GetFolders listed them last:
  // a folder chosen from the list by its path is found by its identity.
  std::map<std::string, std::string> listedIds_;
  std::string storeId_;
  // Above 11 the store calls are used, otherwise the folder calls.
  std::uint16_t majorVersion_ = 0;
  mutable PictureFolder ownPictures_;
  PictureFolder* pictures_ = &ownPictures_;
};

}  // namespace ravlen
