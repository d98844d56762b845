// The Outlook source selection: stores, the folders of the selected tab's kind, and reading a
// folder into the item list. Outlook is called from the window's thread only.

#include "core/main_window_logic.h"

#include "base/environment.h"
#include "reader/source_selection.h"
#include "sources/mailbox/mailbox_application.h"

namespace ravlen {

WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments) {
  WindowArguments result;
  for (const std::string& argument : arguments) {
    if (argument == "--demo") {
      result.demo = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw Exception("unknown option \"" + argument + "\"", ErrorKind::Usage);
    } else if (result.file) {
      throw Exception("only one file can be opened", ErrorKind::Usage);
    } else {
      result.file = argument;
    }
  }
  return result;
}

std::optional<OutlookSource> WindowOutlookSource(const WindowArguments& arguments) {
  std::optional<std::string> file = arguments.file;
  if (!file) {
    file = EnvironmentText("RAVLEN_MAILBOX");
    if (file && file->empty()) {
      file.reset();  // an empty variable counts as unset
    }
  }
  if (!file && arguments.demo) {
    file = DemoMailboxPath(ProgramDirectory());
  }
  PasswordSource password;
  if (std::optional<std::string> given = EnvironmentText("RAVLEN_PST_PASSWORD")) {
    password = [given = *given](const std::string&) { return std::optional<std::string>(given); };
  }
  if (file) {
    return OutlookSource::ForFile(*file, std::move(password));
  }
#ifdef _WIN32
  OutlookSource outlook;  // Outlook itself, through COM
  outlook.password = std::move(password);
  return outlook;
#else
  return std::nullopt;
#endif
}

namespace {

struct ReadTexts {
  const char* status;  // while the folder is read
  const char* suffix;  // of srcDataLabel, after the count
};

ReadTexts TextsForTab(ZelmoTab tab) {
  switch (tab) {
    case ZelmoTab::Calendar:
      return {"Kalendereinträge werden vorbereitet...", " Kalendereinträge"};
    case ZelmoTab::Tasks:
      return {"Aufgabeneinträge werden vorbereitet...", " Aufgaben"};
    case ZelmoTab::Addressbook:
      break;
  }
  return {"Adressbucheinträge werden vorbereitet...", " Adressbucheinträge"};
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PasswordQuestion(const std::string& path, const std::string& reason) {
  return (reason.empty() ? std::string() : reason + "\n\n") + "Die Outlook-Datei \"" +
         FileName(path) + "\" ist durch ein Kennwort geschützt. Bitte geben Sie das Kennwort ein:";
}

// What the window's password dialog knows between the attempts at one file.
struct PasswordAttempt {
  std::string reason;  // why it asks again; empty at the first attempt
  bool cancelled = false;
};

}  // namespace

// What the reader shows while it reads: the status bar, the progress bar, an immediate repaint
// and an error box per item that could not be read.
class MainWindowLogic::ViewReaderProgress : public ReaderProgress {
 public:
  explicit ViewReaderProgress(MainWindowLogic& logic) : logic_(logic) {}
  void SetStatusText(const std::string& text) override { logic_.SetStatusText(text); }
  void SetProgressMaximum(std::int32_t maximum) override {
    logic_.view_.SetProgressMaximum(maximum);
  }
  void SetProgressPosition(std::int32_t position) override { logic_.SetProgressPosition(position); }
  void StepProgress() override { logic_.SetProgressPosition(logic_.progressPosition_ + 1); }
  void RepaintMainWindow() override { logic_.view_.Repaint(); }
  void ShowItemError(const std::string& text) override {
    logic_.view_.ShowBox(BoxKind::ItemError, "", text);
  }

 private:
  MainWindowLogic& logic_;
};

void MainWindowLogic::SrcFoldersScanClick() {
  Guarded([this] {
    if (!Usable(MainControl::SrcFoldersScan)) {
      return;
    }
    if (!options_.outlook) {
      if (view_.Ask(kScanCaption, kNoOutlookQuestion, QuestionButtons::YesNo) ==
          DialogAnswer::Yes) {
        OpenFileClicked();
      }
      return;
    }
    Scan();
  });
}

void MainWindowLogic::SrcOpenFileClick() {
  Guarded([this] {
    if (Usable(MainControl::SrcOpenFile)) {
      OpenFileClicked();
    }
  });
}

void MainWindowLogic::OpenSourceFile(const std::string& path) {
  Guarded([&] {
    if (importing_) {
      return;
    }
    // A file that cannot be opened leaves the source as it was.
    std::optional<OutlookSource> before = options_.outlook;
    options_.outlook = OutlookSource::ForFile(path);
    bool opened = false;
    try {
      opened = Scan();
    } catch (...) {
      options_.outlook = std::move(before);
      throw;
    }
    if (!opened) {
      options_.outlook = std::move(before);
    }
  });
}

void MainWindowLogic::OpenFileClicked() {
  const std::optional<std::string> path = view_.ChooseOpenFile(
      kOpenFileTitle,
      {{"Outlook-Dateien", "*.pst *.ost"}, {"Postfachdateien", "*.json"}, {"Alle Dateien", "*"}});
  if (path) {
    OpenSourceFile(*path);
  }
}

bool MainWindowLogic::Scan() {
  storeIndex_ = -1;
  folderIndex_ = -1;
  view_.SetItems(MainControl::SrcStores, {});
  view_.SetItems(MainControl::SrcFolders, {});
  SetEnabled(MainControl::SrcFolders, false);
  // The folders offered before belong to the earlier scan: reading waits for a new choice.
  SetEnabled(MainControl::SrcFoldersRead, false);
  SourceStores_.clear();
  if (!ReaderConnect()) {
    return false;
  }
  SourceStores_ = ReaderStores();
  std::vector<std::string> names;
  for (const std::string& storeId : SourceStores_) {
    names.push_back(ReaderStoreName(storeId));
    view_.SetItems(MainControl::SrcStores, names);
  }
  if (!SourceStores_.empty()) {
    outlookOpen_ = true;
    SetEnabled(MainControl::SrcStores, true);
  }
  return true;
}

void MainWindowLogic::SrcStoresChange(int index) {
  Guarded([&] {
    if (!Usable(MainControl::SrcStores)) {
      view_.SetSelection(MainControl::SrcStores, storeIndex_);
      return;
    }
    storeIndex_ = index;
    StoreChosen();
  });
}

void MainWindowLogic::StoreChosen() {
  SetEnabled(MainControl::SrcFolders, false);
  folderIndex_ = -1;
  view_.SetItems(MainControl::SrcFolders, {});
  SetEnabled(MainControl::SrcFoldersRead, false);
  if (storeIndex_ < 0 || static_cast<std::size_t>(storeIndex_) >= SourceStores_.size()) {
    return;
  }
  ReaderSelectStore(SourceStores_[static_cast<std::size_t>(storeIndex_)]);
  SourceFolders_.clear();
  const std::int32_t kind = FolderKind(tab_);
  std::vector<std::string> lines;
  for (const TFolder& folder : ReaderFolders()) {
    if (folder.Kind != kind) {
      continue;
    }
    lines.push_back(folder.Name + " (" + std::to_string(ReaderItemCount(folder.Name)) + ")");
    // A failure on a later folder leaves the lines shown so far.
    view_.SetItems(MainControl::SrcFolders, lines);
    SourceFolders_.push_back(folder);
  }
  if (!lines.empty()) {
    SetEnabled(MainControl::SrcFolders, true);
  }
}

void MainWindowLogic::SrcFoldersChange(int index) {
  Guarded([&] {
    if (!Usable(MainControl::SrcFolders)) {
      view_.SetSelection(MainControl::SrcFolders, folderIndex_);
      return;
    }
    folderIndex_ = index;
    SetEnabled(MainControl::SrcFoldersRead, true);
  });
}

void MainWindowLogic::SrcFoldersReadClick() {
  Guarded([this] {
    if (Usable(MainControl::SrcFoldersRead)) {
      ReadClicked();
    }
  });
}

void MainWindowLogic::ReadClicked() {
  if (folderIndex_ < 0 || static_cast<std::size_t>(folderIndex_) >= SourceFolders_.size()) {
    return;
  }
  const ReadTexts texts = TextsForTab(tab_);
  SetStatusText(texts.status);
  ItemList_.clear();
  ReaderReadFolder(SourceFolders_[static_cast<std::size_t>(folderIndex_)].Name, ItemList_);
  view_.SetText(MainControl::srcDataLabel, std::to_string(ItemList_.size()) + texts.suffix);
  if (!ItemList_.empty() && TargetSelected()) {
    SetEnabled(MainControl::srcImportButton, true);
  }
  SetProgressPosition(0);
}

void MainWindowLogic::ContactsDuplicatesCheckBoxChange(bool checked) {
  Guarded([&] {
    if (!Usable(MainControl::ContactsDuplicatesCheckBox)) {
      view_.SetSelection(MainControl::ContactsDuplicatesCheckBox, duplicatesIgnored_ ? 1 : 0);
      return;
    }
    duplicatesIgnored_ = checked;
  });
}

// The Outlook reader.

bool MainWindowLogic::ReaderConnect() {
  Outlook_.reset();
  if (!options_.outlook) {
    return false;
  }
  OutlookSource source = *options_.outlook;
  // A data file without a given password asks for it here, again after a wrong one; the
  // window has no terminal to ask on.
  const bool asks = source.kind == OutlookSource::Kind::DataFile && !source.password;
  const auto attempt = std::make_shared<PasswordAttempt>();
  if (asks) {
    source.password = [&view = view_, attempt](const std::string& path) {
      std::optional<std::string> given =
          view.AskPassword(kPasswordCaption, PasswordQuestion(path, attempt->reason));
      attempt->cancelled = !given;
      return given;
    };
  }
  for (;;) {
    Outlook_ = std::make_unique<OutlookSession>(source);
    Outlook_->UsePictureFolder(pictures_);
    // An Outlook that cannot be reached says why in the error box, as the command line does.
    try {
      ConnectSession(*Outlook_);
      return true;
    } catch (const ESourceSelection& e) {
      Outlook_.reset();
      if (!asks || e.Why() != ESourceSelection::Failure::PasswordRefused) {
        throw;
      }
      if (attempt->cancelled) {
        return false;
      }
      attempt->reason = kWrongPasswordText;
    } catch (...) {
      Outlook_.reset();
      throw;
    }
  }
}

TStoreArray MainWindowLogic::ReaderStores() {
  return Outlook_->GetStores();
}

std::string MainWindowLogic::ReaderStoreName(const std::string& storeId) {
  return Outlook_->GetStoreName(storeId);
}

void MainWindowLogic::ReaderSelectStore(const std::string& storeId) {
  Outlook_->SelectStore(storeId);
}

TFolderArray MainWindowLogic::ReaderFolders() {
  return Outlook_->GetFolders();
}

std::int32_t MainWindowLogic::ReaderItemCount(const std::string& folderName) {
  return Outlook_->GetItemCount(folderName);
}

void MainWindowLogic::ReaderReadFolder(const std::string& folderName, TItemList& itemList) {
  ViewReaderProgress progress(*this);
  Outlook_->ReadFolder(folderName, itemList, progress);
}

void MainWindowLogic::ReaderDisconnect() {
  Outlook_.reset();
}

}  // namespace ravlen
