#pragma once

// The main window without a toolkit: its state (the server client, the folder lists, the item
// list, the Outlook stores and folders, the tab, the target), its enable rules and every
// handler. It talks to the screen only through a MainWindowView. Call everything from the
// window's thread; only the import run works on a worker, through the view.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/container_list.h"
#include "core/data_kind.h"
#include "core/main_window_view.h"
#include "reader/outlook.h"
#include "zelmo/zelmo_server.h"

namespace ravlen {

class ConnectProgress;
struct ConnectResult;
class ImportJournal;
class ImportProgress;
struct ImportOptions;
struct ImportSummary;

inline constexpr const char* kNotConnectedText = "Zelmo 2.0: NICHT VERBUNDEN!";
inline constexpr const char* kNoDataText = "Keine Daten geladen";
inline constexpr const char* kCloseCaption = "Ravlen beenden...";
inline constexpr const char* kCloseQuestion =
    "Wollen Sie die bestehende Verbindung zu Zelmo 2.0 beenden?";
inline constexpr const char* kStopImportQuestion =
    "Ein Import läuft noch. Soll er nach dem aktuellen Eintrag angehalten werden?";
inline constexpr const char* kNothingReadText =
    "Es wurden noch keine Daten eingelesen. Bitte lesen Sie zuerst einen Outlook-Ordner ein!";
inline constexpr const char* kLogSaveTitle = "Log-Datei sichern als";
inline constexpr const char* kNotesOnlyQuestion =
    "Der Import ist ohne Fehler abgeschlossen; das Protokoll enthält nur Hinweise. Wollen Sie es "
    "speichern?";
inline constexpr const char* kDefaultNewFolderName = "Outlook Import";
inline constexpr const char* kOpenFileTitle = "Outlook-Datei öffnen";
inline constexpr const char* kPasswordCaption = "Kennwort der Outlook-Datei";
inline constexpr const char* kWrongPasswordText = "Das Kennwort ist falsch.";
inline constexpr const char* kScanCaption = "Quellen laden";
inline constexpr const char* kConnectFailedCaption = "Verbindung zu Zelmo 2.0";
// After a folder's name in the server lists.
inline constexpr const char* kDeletedMark = " (gelöscht)";
inline constexpr const char* kReadOnlyMark = " (nur lesen)";
inline constexpr const char* kNoOutlookQuestion =
    "Es wurde kein Outlook gefunden. Wollen Sie eine Outlook-Datei öffnen?";

// The window's tabs, left to right: each a caption and the kind of data its folders hold.
struct WindowTab {
  const char* caption;
  DataKind kind;
};
inline constexpr std::array<WindowTab, 3> kWindowTabs{{
    {"Adressbuch", DataKind::Addressbook},
    {"Kalender", DataKind::Calendar},
    {"Aufgaben", DataKind::Tasks},
}};

struct MainWindowOptions {
  // A new server client for an address, at each connection attempt: the front end's HTTP client
  // (tests shorten its time-out).
  std::function<std::unique_ptr<ZelmoServer>(const std::string& address)> newServer;
  // Where the stores come from at each scan; none: no Outlook, the user opens a file. A data file
  // without a password source asks for its password in the window.
  std::optional<OutlookSource> outlook;
  // The import journal: entries that arrived are recorded there, and a run into a folder that
  // already has some of them asks whether to leave those out. None: no journal.
  const ImportJournal* journal = nullptr;
};

// What the window was started with: ravlen [--demo] [FILE].
struct WindowArguments {
  std::optional<std::string> file;
  bool demo = false;
};
// Throws Exception (ErrorKind::Usage) for an unknown option or a second file.
WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments);

// Which entries of a run failed and which were skipped, by their place in the item list.
struct RunOutcome {
  std::set<std::size_t> failed;
  std::set<std::size_t> skipped;
};
// The window's summary of a run, in Outlook items: a picture belongs to its contact (those that
// arrived are counted "mit Bild"), a changed occurrence is an item, a cancelled occurrence or a
// distribution list is not imported and said so. Imported, failed, skipped and not imported add
// up to the items read; the form's sentences, with the singular for one.
std::string ItemSummaryText(const TItemList& items, std::size_t walked, bool stopped,
                            const RunOutcome& outcome);

// The window's box after a login that failed: why, in its words, then the client's reason.
std::string ConnectFailureText(const ConnectResult& result);

class MainWindowLogic {
 public:
  explicit MainWindowLogic(MainWindowView& view, MainWindowOptions options = {});
  ~MainWindowLogic();
  MainWindowLogic(const MainWindowLogic&) = delete;
  MainWindowLogic& operator=(const MainWindowLogic&) = delete;

  // FormCreate: the empty lists, and the form's first state told to the view.
  void FormCreate();
  // Frees the server client without a logout, ends an open Outlook session and removes the
  // temporary pictures. Runs once; the destructor runs it too.
  void FormDestroy();
  // Whether the window may close now. While connected it asks whether to end the connection;
  // during an import run it asks whether to stop it and closes once the run has ended.
  bool FormCloseQuery();

  // The view's events, each run inside the general failure path. An event for a control that
  // cannot be used now (disabled, or locked during a run) is ignored.
  void ToolButtonZelmoConnectClick();
  void ToolButtonZelmoDisconnectClick();
  void TabControlZelmoChange(int tab);
  void CheckBoxDeletedFolderChange(bool checked);
  // list: ListBoxPersonal or ListBoxShared; row -1 when nothing is selected.
  void ListBoxSelectionChange(MainControl list, int row, bool byUser);
  void ListBoxDblClick(MainControl list);
  void NewFolderChange(const std::string& text);
  void NewFolderTypeChange(int index);
  void ButtonNewFolderClick();
  void SrcFoldersScanClick();
  // "Outlook-Datei öffnen...": the open dialog, then the chosen file's stores.
  void SrcOpenFileClick();
  // The file becomes the source and its stores fill the store list at once (ravlen FILE).
  void OpenSourceFile(const std::string& path);
  void SrcStoresChange(int index);
  void SrcFoldersChange(int index);
  void SrcFoldersReadClick();
  void ContactsDuplicatesCheckBoxChange(bool checked);
  void srcImportButtonClick();
  // The stop button and Escape: ends a run after the entry under way, cutting a server call
  // that still waits. Outside a run nothing happens.
  void srcStopButtonClick();

  // State, for the view's tests and the screenshots.
  bool Connected() const { return connected_; }
  bool OutlookSessionOpen() const { return outlookOpen_; }
  // Where the next scan connects to.
  void SetOutlookSource(std::optional<OutlookSource> source) {
    options_.outlook = std::move(source);
  }
  const std::optional<OutlookSource>& Source() const { return options_.outlook; }
  bool Importing() const { return importing_; }
  // The selected tab's index in kWindowTabs, and the kind of data it shows.
  int SelectedTab() const { return tab_; }
  DataKind SelectedKind() const { return kWindowTabs[static_cast<std::size_t>(tab_)].kind; }
  // A control's own enabled flag as the rules set it (a run's lock aside).
  bool Enabled(MainControl control) const { return enabled_[Index(control)]; }
  // Whether the user can use a control now: its own flag, its group's, and not locked by a run.
  bool Usable(MainControl control) const;
  const ZelmoServer* Rpc() const { return Rpc_.get(); }
  const ContainerList& PersonalContainers() const { return PersonalContainers_; }
  const ContainerList& SharedContainers() const { return SharedContainers_; }
  const TItemList& ItemList() const { return ItemList_; }
  const TStoreArray& SourceStores() const { return SourceStores_; }
  const TFolderArray& SourceFolders() const { return SourceFolders_; }
  int SelectedRow(MainControl list) const;
  bool DuplicatesIgnored() const { return duplicatesIgnored_; }

 private:
  class ViewConnectProgress;
  class ViewReaderProgress;
  class ViewImportProgress;

  static std::size_t Index(MainControl control) { return static_cast<std::size_t>(control); }
  // The general failure path: what escapes `handler` is shown in an error box and the state
  // reached so far stays.
  void Guarded(const std::function<void()>& handler);
  void SetEnabled(MainControl control, bool enabled);
  void ShowEnabled(MainControl control);
  void SetStatusText(const std::string& text);
  void SetProgressPosition(int position);
  bool TargetSelected() const;
  void ClearFolderLists();
  // Drops the item list read last, with its count, and disables the import until a folder is
  // read again.
  void ForgetRead();

  // The handlers as the program calls them among themselves.
  void ConnectClicked();
  void DisconnectClicked();
  void TabChanged();
  void ListSelectionChanged(MainControl list, int row, bool byUser);
  // Connects to the source and lists its stores; false when there is none or the user
  // cancelled its password.
  bool Scan();
  void OpenFileClicked();
  void StoreChosen();
  void ReadClicked();
  void ImportClicked();
  void RunImport(const std::string& targetContainerId);

  // Every call into the server client, so that its interface can change in one place.
  void ServerNewClient(const std::string& address);
  bool ServerConnect(const std::string& user, const std::string& password,
                     ConnectProgress& progress);
  bool ServerDisconnect(ConnectProgress& progress);
  ContainerList ServerContainers(ContainerType type);
  void ServerAddContainer(const std::string& name, ContainerType type);
  ImportSummary ServerImport(ImportProgress& progress, const ImportOptions& options);
  void ServerCancel();
  void ServerRearm();

  // Every call into the Outlook reader, on the window's thread only. ReaderConnect is false
  // without a source and when the user cancels a data file's password.
  bool ReaderConnect();
  TStoreArray ReaderStores();
  std::string ReaderStoreName(const std::string& storeId);
  void ReaderSelectStore(const std::string& storeId);
  TFolderArray ReaderFolders();
  std::int32_t ReaderItemCount(const std::string& folderName);
  void ReaderReadFolder(const std::string& folderName, TItemList& itemList);
  void ReaderDisconnect();

  MainWindowView& view_;
  MainWindowOptions options_;

  std::unique_ptr<ZelmoServer> Rpc_;
  // The address Rpc_ was made for; the journal names targets by it.
  std::string serverAddress_;
  ContainerList PersonalContainers_;
  ContainerList SharedContainers_;
  TItemList ItemList_;
  TStoreArray SourceStores_;
  TFolderArray SourceFolders_;

  std::array<bool, kMainControlCount> enabled_{};
  bool connected_ = false;
  // The contact pictures of every read of this window: the item list keeps their paths across
  // scans, so they outlive each session and go when the window does.
  PictureFolder pictures_;
  // The Outlook session of the last scan; each scan makes a new one.
  std::unique_ptr<OutlookSession> Outlook_;
  bool outlookOpen_ = false;
  int tab_ = 0;
  int personalRow_ = -1;
  int sharedRow_ = -1;
  int storeIndex_ = -1;
  int folderIndex_ = -1;
  bool showDeleted_ = false;
  bool duplicatesIgnored_ = false;
  std::string newFolderName_ = kDefaultNewFolderName;
  int newFolderType_ = 0;
  int progressPosition_ = 0;
  // The log file name that the save dialog offers: the one chosen last.
  std::string logFileName_;

  bool importing_ = false;
  std::atomic<bool> stopRequested_ = false;
  bool closeAfterImport_ = false;
  bool destroyed_ = false;
};

}  // namespace ravlen
