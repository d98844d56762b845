// The main window's state, its enable rules, the general failure path, start and end, the
// connection and the server folder panel.

#include "core/main_window_logic.h"

#include <exception>
#include <optional>

#include "core/connection.h"
#include "core/import_run.h"
#include "zelmo/transport_cause.h"

namespace ravlen {

// Usable recurses through this map, so a control inside a disabled or locked group is unusable
// too. For example, ButtonNewFolder is usable only while GroupBoxFolderOptions is usable. A
// control with no entry returns nullopt and depends on nothing else.
std::optional<MainControl> ControlGroup(MainControl control) {
  switch (control) {
    case MainControl::NewFolder:
    case MainControl::NewFolderType:
    case MainControl::ButtonNewFolder:
    case MainControl::CheckBoxDeletedFolder:
      return MainControl::GroupBoxFolderOptions;
    case MainControl::SrcStores:
    case MainControl::SrcFolders:
    case MainControl::SrcFoldersScan:
    case MainControl::SrcOpenFile:
    case MainControl::SrcFoldersRead:
    case MainControl::srcDataLabel:
    case MainControl::srcImportButton:
    case MainControl::srcStopButton:
    case MainControl::ContactsDuplicatesCheckBox:
    case MainControl::ImportProgressBar:
      return MainControl::GroupBoxSources;
    default:
      return std::nullopt;
  }
}

namespace {

// What an import run relies on staying in place: the item list, the server client, the target
// and the tab. These controls are locked while it runs.
bool LockedDuringRun(MainControl control) {
  switch (control) {
    case MainControl::ToolButtonZelmoConnect:
    case MainControl::ToolButtonZelmoDisconnect:
    case MainControl::TabControlZelmo:
    case MainControl::ListBoxPersonal:
    case MainControl::ListBoxShared:
    // Locking the group box also locks, through ControlGroup, the new-folder name, type, button
    // and deleted-folder check box.
    case MainControl::GroupBoxFolderOptions:
    case MainControl::SrcStores:
    case MainControl::SrcFolders:
    case MainControl::SrcFoldersScan:
    case MainControl::SrcOpenFile:
    case MainControl::SrcFoldersRead:
    case MainControl::srcImportButton:
    case MainControl::ContactsDuplicatesCheckBox:
      return true;
    default:
      return false;
  }
}

// The list box lines: each folder's name, marked when it cannot take an import.
std::vector<std::string> Names(const ContainerList& containers) {
  std::vector<std::string> names;
  names.reserve(containers.size());
  for (const ContainerPair& container : containers) {
    // Deleted is tested before rights, so a deleted folder gets only the deleted mark, even when
    // its rights are not Add. Any rights other than Add get the read-only mark.
    if (container.deleted) {
      names.push_back(container.name + kDeletedMark);
    } else if (container.rights != ContainerRights::Add) {
      names.push_back(container.name + kReadOnlyMark);
    } else {
      names.push_back(container.name);
    }
  }
  return names;
}

// Why no answer came, in the user's words: what to check, and where it helps, what to set.
std::string NoAnswerText(TransportCause cause) {
  // The switch has no default: None, and any cause without a case, falls through to the generic
  // text below.
  switch (cause) {
    case TransportCause::NoServer:
      return "Unter dieser Adresse ist kein Server erreichbar. Bitte prüfen Sie Adresse und "
             "Port und ob der Server läuft.";
    case TransportCause::UntrustedCertificate:
      return "Dem Zertifikat des Servers wird nicht vertraut. Stammt es von einer eigenen "
             "Zertifizierungsstelle, vertraut Ravlen ihm, wenn die Umgebungsvariable "
             "RAVLEN_CA_FILE deren PEM-Datei nennt.";
    case TransportCause::NameMismatch:
      return "Das Zertifikat des Servers ist auf einen anderen Namen ausgestellt. Bitte geben Sie "
             "den Servernamen so ein, wie er im Zertifikat steht.";
    case TransportCause::TlsHandshake:
      return "Die sichere Verbindung zum Server kam nicht zustande. Vielleicht spricht der "
             "Server an diesem Port kein HTTPS; bitte prüfen Sie Adresse und Port.";
    case TransportCause::TimedOut:
      return "Der Server hat nicht rechtzeitig geantwortet. Bitte versuchen Sie es später noch "
             "einmal.";
    case TransportCause::None:
      break;
  }
  return "Unter dieser Adresse antwortet kein Zelmo 2.0. Bitte prüfen Sie die Adresse.";
}

}  // namespace

// Refused points to user name and password, and NoAnswer is split by its transport cause. Every
// other kind gets one generic sentence. A non-empty failure text is appended after a blank line as
// details.
std::string ConnectFailureText(const ConnectResult& result) {
  std::string text;
  switch (result.failure.kind) {
    case ErrorKind::Refused:
      text = "Zelmo 2.0 hat die Anmeldung abgelehnt. Bitte prüfen Sie Benutzername und Kennwort.";
      break;
    case ErrorKind::NoAnswer:
      text = NoAnswerText(TransportCauseOf(result.failure));
      break;
    default:
      text = "Die Anmeldung bei Zelmo 2.0 ist gescheitert.";
      break;
  }
  if (!result.failure.text.empty()) {
    text += "\n\nDetails: " + result.failure.text;
  }
  return text;
}

// The connection steps report to the status bar and a plain message box.
class MainWindowLogic::ViewConnectProgress : public ConnectProgress {
 public:
  // Made only as a local in ConnectClicked and DisconnectClicked, so the reference never outlives
  // the logic.
  explicit ViewConnectProgress(MainWindowLogic& logic) : logic_(logic) {}
  void SetStatusText(const std::string& text) override { logic_.SetStatusText(text); }
  void ShowMessage(const std::string& text) override {
    logic_.view_.ShowBox(BoxKind::Message, "", text);
  }

 private:
  MainWindowLogic& logic_;
};

MainWindowLogic::MainWindowLogic(MainWindowView& view, MainWindowOptions options)
    : view_(view), options_(std::move(options)) {
  // Every control starts enabled except those listed, which later steps switch on. The disconnect
  // and new-folder buttons come on with a connection, and the sources group comes on with a folder
  // selection.
  enabled_.fill(true);
  for (MainControl control :
       {MainControl::ToolButtonZelmoDisconnect, MainControl::ButtonNewFolder,
        MainControl::GroupBoxSources, MainControl::SrcStores, MainControl::SrcFolders,
        MainControl::SrcFoldersRead, MainControl::srcImportButton}) {
    enabled_[Index(control)] = false;
  }
}

MainWindowLogic::~MainWindowLogic() {
  // FormDestroy returns at once once destroyed_ is set, so this call does nothing when the front
  // end already destroyed the form.
  FormDestroy();
}

// Each event handler runs inside this, so an exception ends as an error box instead of leaving the
// handler. Anything not derived from std::exception gets a fixed text.
void MainWindowLogic::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    view_.ShowBox(BoxKind::Error, "", ErrorText(e, false));
  } catch (...) {
    view_.ShowBox(BoxKind::Error, "", "Unbekannter Fehler");
  }
}

bool MainWindowLogic::Usable(MainControl control) const {
  // A control is usable when its stored flag is set, no running import locks it, and its group is
  // usable in turn.
  if (!Enabled(control) || (importing_ && LockedDuringRun(control))) {
    return false;
  }
  const std::optional<MainControl> group = ControlGroup(control);
  return !group || Usable(*group);
}

int MainWindowLogic::SelectedRow(MainControl list) const {
  return list == MainControl::ListBoxShared ? sharedRow_ : personalRow_;
}

void MainWindowLogic::SetEnabled(MainControl control, bool enabled) {
  enabled_[Index(control)] = enabled;
  ShowEnabled(control);
}

void MainWindowLogic::ShowEnabled(MainControl control) {
  // The run lock only masks what the view shows, never enabled_. After a run, calling ShowEnabled
  // for every control gives each its stored state back.
  view_.SetEnabled(control, Enabled(control) && !(importing_ && LockedDuringRun(control)));
}

void MainWindowLogic::SetStatusText(const std::string& text) {
  view_.SetText(MainControl::StatusBar, text);
}

void MainWindowLogic::SetProgressPosition(int position) {
  // Kept so that StepProgress can add one to the last position from the worker's calls.
  progressPosition_ = position;
  view_.SetProgressPosition(position);
}

void MainWindowLogic::ForgetRead() {
  // With the list emptied there is nothing to import, so the button goes off until items are read
  // again.
  SetEnabled(MainControl::srcImportButton, false);
  ItemList_.clear();
  view_.SetText(MainControl::srcDataLabel, kNoDataText);
}

bool MainWindowLogic::TargetSelected() const {
  return personalRow_ >= 0 || sharedRow_ >= 0;
}

void MainWindowLogic::ClearFolderLists() {
  // -1 means no row is selected. ImportClicked then finds no target, and TargetSelected is false.
  personalRow_ = -1;
  sharedRow_ = -1;
  view_.SetItems(MainControl::ListBoxPersonal, {});
  view_.SetItems(MainControl::ListBoxShared, {});
}

// Start and end.

void MainWindowLogic::FormCreate() {
  PersonalContainers_.clear();
  SharedContainers_.clear();
  ItemList_.clear();
  logFileName_ = kDefaultLogFileName;

  std::vector<std::string> captions;
  for (const WindowTab& tab : kWindowTabs) {
    captions.push_back(tab.caption);
  }
  view_.SetItems(MainControl::TabControlZelmo, captions);
  view_.SetSelection(MainControl::TabControlZelmo, tab_);
  view_.SetItems(MainControl::NewFolderType, {"Eigener", "Gemeinsamer"});
  view_.SetSelection(MainControl::NewFolderType, newFolderType_);
  view_.SetText(MainControl::NewFolder, newFolderName_);
  view_.SetText(MainControl::srcDataLabel, kNoDataText);
  SetStatusText(kNotConnectedText);
  view_.SetVisible(MainControl::srcStopButton, false);
  view_.SetVisible(MainControl::srcImportButton, true);
  for (int i = 0; i < kMainControlCount; ++i) {
    ShowEnabled(static_cast<MainControl>(i));
  }
}

void MainWindowLogic::FormDestroy() {
  // The destructor calls this again after the front end has, and the flag makes that second call a
  // no-op.
  if (destroyed_) {
    return;
  }
  destroyed_ = true;
  Rpc_.reset();  // no logout here
  PersonalContainers_.clear();
  SharedContainers_.clear();
  ItemList_.clear();
  if (outlookOpen_) {
    try {
      ReaderDisconnect();
    } catch (...) {
      // Nothing is reported while the window goes away.
    }
  }
  pictures_.RemovePictures();
}

bool MainWindowLogic::FormCloseQuery() {
  bool CanClose = true;
  Guarded([&] {
    if (importing_) {
      // The run needs the window until it returns: stop it, then close.
      CanClose = false;
      if (view_.Ask(kCloseCaption, kStopImportQuestion, QuestionButtons::YesNo) ==
          DialogAnswer::Yes) {
        // RunImport reads this once the worker returns and then asks the view to close later. The
        // window stays open until the run has finished using it.
        closeAfterImport_ = true;
        // Goes through the button handler, which sets stopRequested_ and cuts a call that is
        // waiting for the server.
        srcStopButtonClick();
      }
      return;
    }
    if (!connected_) {
      return;
    }
    if (view_.Ask(kCloseCaption, kCloseQuestion, QuestionButtons::YesNo) == DialogAnswer::Yes) {
      // The window closes whether or not the logout succeeds.
      Guarded([this] { DisconnectClicked(); });
    } else {
      CanClose = false;
    }
  });
  return CanClose;
}

// The connection.

void MainWindowLogic::ToolButtonZelmoConnectClick() {
  Guarded([this] {
    if (Usable(MainControl::ToolButtonZelmoConnect)) {
      ConnectClicked();
    }
  });
}

void MainWindowLogic::ToolButtonZelmoDisconnectClick() {
  Guarded([this] {
    if (Usable(MainControl::ToolButtonZelmoDisconnect)) {
      DisconnectClicked();
    }
  });
}

void MainWindowLogic::ConnectClicked() {
  // nullopt means the dialog was cancelled, and nothing changes.
  const std::optional<ConnectFields> fields = view_.ShowConnectDialog();
  if (!fields) {
    return;
  }
  // The new client replaces any earlier one before the login is tried with it.
  ServerNewClient(ComposeServerAddress(fields->scheme, fields->domain, fields->uri));
  ViewConnectProgress progress(*this);
  // On failure ServerConnect has already shown why, so the window simply stays disconnected.
  if (!ServerConnect(fields->user, fields->password, progress)) {
    return;
  }
  connected_ = true;
  SetEnabled(MainControl::ToolButtonZelmoConnect, false);
  SetEnabled(MainControl::ToolButtonZelmoDisconnect, true);
  SetEnabled(MainControl::ButtonNewFolder, true);
  // connected_ must be true before this call, because TabChanged returns before loading folder
  // lists when it is false.
  TabChanged();
}

void MainWindowLogic::DisconnectClicked() {
  ViewConnectProgress progress(*this);
  // When the logout fails, every connected state and control stays as it was.
  if (!ServerDisconnect(progress)) {
    return;
  }
  connected_ = false;
  SetEnabled(MainControl::ToolButtonZelmoConnect, true);
  SetEnabled(MainControl::ToolButtonZelmoDisconnect, false);
  ClearFolderLists();
  SetEnabled(MainControl::ButtonNewFolder, false);
  // Turning off the sources group also makes every source control inside it unusable, through
  // ControlGroup.
  SetEnabled(MainControl::GroupBoxSources, false);
}

// The server folder panel.

void MainWindowLogic::TabControlZelmoChange(int tab) {
  Guarded([&] {
    // A rejected change puts the view back on tab_, so the view and the logic agree. With three
    // tabs, for example, a request for tab 5 is undone.
    if (!Usable(MainControl::TabControlZelmo) || tab < 0 ||
        tab >= static_cast<int>(kWindowTabs.size())) {
      view_.SetSelection(MainControl::TabControlZelmo, tab_);
      return;
    }
    tab_ = tab;
    TabChanged();
  });
}

void MainWindowLogic::CheckBoxDeletedFolderChange(bool checked) {
  Guarded([&] {
    if (!Usable(MainControl::CheckBoxDeletedFolder)) {
      // Puts the check box back to the stored state, with 1 for checked and 0 for unchecked.
      view_.SetSelection(MainControl::CheckBoxDeletedFolder, showDeleted_ ? 1 : 0);
      return;
    }
    showDeleted_ = checked;
    TabChanged();
  });
}

void MainWindowLogic::TabChanged() {
  if (outlookOpen_ && storeIndex_ >= 0) {
    StoreChosen();
  }
  // What was read belonged to the tab before; only the address book has duplicates to check.
  ForgetRead();
  // Only the address book tab offers the duplicate check box.
  SetEnabled(MainControl::ContactsDuplicatesCheckBox, SelectedKind() == DataKind::Addressbook);
  if (!connected_) {
    return;
  }
  // The old rows index lists about to be replaced, so they are reset to -1 first.
  ClearFolderLists();
  PersonalContainers_.clear();
  SharedContainers_.clear();
  // Two server calls, one for each container type. showDeleted_ decides whether deleted folders
  // are listed, with their mark.
  PersonalContainers_ = ServerContainers(ContainerType::Personal);
  view_.SetItems(MainControl::ListBoxPersonal, Names(PersonalContainers_));
  SharedContainers_ = ServerContainers(ContainerType::Shared);
  view_.SetItems(MainControl::ListBoxShared, Names(SharedContainers_));
}

void MainWindowLogic::ListBoxSelectionChange(MainControl list, int row, bool byUser) {
  Guarded([&] {
    if (list != MainControl::ListBoxPersonal && list != MainControl::ListBoxShared) {
      return;
    }
    // An unusable list gets its selection put back to the stored row, so a click during a run
    // changes nothing.
    if (!Usable(list)) {
      view_.SetSelection(list, SelectedRow(list));
      return;
    }
    ListSelectionChanged(list, row, byUser);
  });
}

void MainWindowLogic::ListSelectionChanged(MainControl list, int row, bool byUser) {
  const bool shared = list == MainControl::ListBoxShared;
  // A row outside the list is stored as -1. With three containers, row 4 becomes -1, and so does
  // the -1 of a cleared selection.
  const std::size_t lines = shared ? SharedContainers_.size() : PersonalContainers_.size();
  (shared ? sharedRow_ : personalRow_) =
      row >= 0 && static_cast<std::size_t>(row) < lines ? row : -1;
  // Only one target can be chosen by the user; a selection made by code clears nothing.
  if (byUser && shared) {
    personalRow_ = -1;
    view_.SetSelection(MainControl::ListBoxPersonal, -1);
  } else if (byUser) {
    sharedRow_ = -1;
    view_.SetSelection(MainControl::ListBoxShared, -1);
  }
  // The sources group comes on with any selection change. The import button comes on only when
  // items have already been read.
  SetEnabled(MainControl::GroupBoxSources, true);
  if (!ItemList_.empty()) {
    SetEnabled(MainControl::srcImportButton, true);
  }
}

void MainWindowLogic::ListBoxDblClick(MainControl list) {
  Guarded([&] {
    if (list != MainControl::ListBoxPersonal && list != MainControl::ListBoxShared) {
      return;
    }
    const int row = SelectedRow(list);
    // Without a selected line there is nothing to describe.
    if (!Usable(list) || row < 0) {
      return;
    }
    // The row was checked against the list when stored, and .at throws on any other row. Guarded
    // would show that as an error box.
    const ContainerPair& container =
        (list == MainControl::ListBoxShared ? SharedContainers_ : PersonalContainers_)
            .at(static_cast<std::size_t>(row));
    view_.ShowBox(BoxKind::Message, "",
                  container.name + "\n\nid: " + container.id +
                      "\nRechte: " + std::string(RightsText(container.rights)));
  });
}

void MainWindowLogic::NewFolderChange(const std::string& text) {
  // Only stored here; ButtonNewFolderClick sends it when the button is used.
  newFolderName_ = text;
}

void MainWindowLogic::NewFolderTypeChange(int index) {
  // Index 1 means a shared folder, and every other index a personal one (see
  // ButtonNewFolderClick).
  newFolderType_ = index;
}

void MainWindowLogic::ButtonNewFolderClick() {
  Guarded([this] {
    if (!Usable(MainControl::ButtonNewFolder) || !connected_) {
      return;
    }
    ServerAddContainer(newFolderName_,
                       newFolderType_ == 1 ? ContainerType::Shared : ContainerType::Personal);
    // Reloads both lists, and with them any new folder.
    TabChanged();
  });
}

// The server client.

void MainWindowLogic::ServerNewClient(const std::string& address) {
  // A client from an earlier attempt goes without a logout.
  Rpc_ = options_.newServer(address);
  // RunImport passes this address on in the import options.
  serverAddress_ = address;
}

bool MainWindowLogic::ServerConnect(const std::string& user, const std::string& password,
                                    ConnectProgress& progress) {
  const ConnectResult result = ConnectToServer(*Rpc_, user, password, progress);
  // A cancelled login shows no box, and any other login failure explains itself in a box. Only
  // Connected returns true.
  if (result.outcome == ConnectOutcome::LoginFailed &&
      result.failure.kind != ErrorKind::Cancelled) {
    // The status bar keeps the form's text; the box says why.
    view_.ShowBox(BoxKind::Information, kConnectFailedCaption, ConnectFailureText(result));
  }
  return result.outcome == ConnectOutcome::Connected;
}

bool MainWindowLogic::ServerDisconnect(ConnectProgress& progress) {
  return DisconnectFromServer(*Rpc_, progress);
}

ContainerList MainWindowLogic::ServerContainers(ContainerType type) {
  // The deleted-folder check box decides whether deleted folders come back.
  return ListContainers(*Rpc_, SelectedKind(), type, showDeleted_);
}

void MainWindowLogic::ServerAddContainer(const std::string& name, ContainerType type) {
  // The answer is not examined: the rebuilt list shows whether the folder came.
  (void)Rpc_->AddContainer(ApplicationName(SelectedKind()), name,
                           std::string(ContainerTypeName(type)));
}

ImportSummary MainWindowLogic::ServerImport(ImportProgress& progress,
                                            const ImportOptions& options) {
  // The run reads ItemList_ in place on the worker, so the locked controls keep the list unchanged
  // while it runs.
  ImportRun run(*Rpc_, progress, options);
  return run.Run(ItemList_);
}

void MainWindowLogic::ServerCancel() {
  // RunImport calls ServerRearm after any stopped run, before the client is used again.
  Rpc_->Cancel();
}

void MainWindowLogic::ServerRearm() {
  Rpc_->Rearm();
}

}  // namespace ravlen
