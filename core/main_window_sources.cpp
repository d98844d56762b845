// The Outlook source selection: stores, the folders of the selected tab's kind, and reading a
// folder into the item list. Outlook is called from the window's thread only.

#include "core/main_window_logic.h"

#include <filesystem>

#include "base/environment.h"

#include "reader/source_selection.h"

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

namespace {

struct ReadTexts {
  const char* status;   // while the folder is read
  const char* one;      // of srcDataLabel, after a count of 1
  const char* several;  // after any other count
};

ReadTexts TextsForKind(DataKind kind) {
  switch (kind) {
    case DataKind::Calendar:
      return {"Kalendereinträge werden vorbereitet...", " Kalendereintrag", " Kalendereinträge"};
    case DataKind::Tasks:
      return {"Aufgabeneinträge werden vorbereitet...", " Aufgabe", " Aufgaben"};
    case DataKind::Addressbook:
      break;
  }
  return {"Adressbucheinträge werden vorbereitet...", " Adressbucheintrag", " Adressbucheinträge"};
}

// srcDataLabel after a read: the Outlook items read, not the list's entries: a contact's picture
// is part of its contact, a changed occurrence is an item. Those that will not be imported (a
// deleted occurrence, a distribution list) are counted and named in brackets.
std::string ReadCountText(const TItemList& items, const ReadTexts& texts) {
  std::size_t read = 0, pictures = 0, deleted = 0, left = 0;
  for (const ItemEntry& entry : items) {
    if (entry.kind == ItemKind::Picture) {
      ++pictures;
      continue;
    }
    ++read;
    if (entry.kind == ItemKind::NotImported) {
      ++left;
    } else if (entry.IsEmpty()) {
      ++deleted;
    }
  }
  std::string notes;
  const auto note = [&notes](std::size_t count, const char* what) {
    if (count > 0) {
      notes += (notes.empty() ? " (" : ", ") + std::to_string(count) + what;
    }
  };
  note(pictures, " mit Bild");
  note(deleted, " gelöscht");
  note(left, " nicht importierbar");
  return std::to_string(read) + (read == 1 ? texts.one : texts.several) + notes +
         (notes.empty() ? "" : ")");
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Outlook-Datei "archiv.pst" geöffnet: 2 Speicher
std::string OpenedText(const std::string& path, std::size_t stores) {
  return "Outlook-Datei \"" + FileName(path) + "\" geöffnet: " + std::to_string(stores) +
         " Speicher";
}

std::string PasswordQuestion(const std::string& path, const std::string& reason) {
  return (reason.empty() ? std::string() : reason + "\n\n") + "Die Outlook-Datei \"" +
         FileName(path) + "\" ist durch ein Kennwort geschützt. Bitte geben Sie das Kennwort ein:";
}

// The window's words for a source that cannot be opened; the reader's reason follows as details.
std::string SourceFailureText(const OutlookSource& source, const ESourceSelection& e) {
  std::string details = e.Message();
  const std::string readerHead = "Outlook is not reachable: ";
  if (details.starts_with(readerHead)) {
    details.erase(0, readerHead.size());
  }
  details = "\n\nDetails: " + details;
  if (source.kind == OutlookSource::Kind::Outlook) {
    return "Outlook ist nicht erreichbar." + details;
  }
  const std::string head =
      "Die Outlook-Datei \"" + FileName(source.path) + "\" kann nicht geöffnet werden: ";
  std::error_code error;
  if (!std::filesystem::exists(PathFromUtf8(source.path), error)) {
    return head + "Es gibt sie nicht." + details;
  }
  if (e.Why() == ESourceSelection::Failure::PasswordRefused) {
    return head + kWrongPasswordText + details;
  }
  return head + "Sie ist keine Outlook-Datei, oder sie ist beschädigt." + details;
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
      return;
    }
    SetStatusText(OpenedText(path, SourceStores_.size()));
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
  // The list read from the source before must not go into a target chosen for the new one.
  ForgetRead();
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
  if (SourceStores_.size() == 1) {
    // The only store is the choice there is.
    storeIndex_ = 0;
    view_.SetSelection(MainControl::SrcStores, 0);
    StoreChosen();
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
  const std::int32_t kind = FolderKind(SelectedKind());
  std::vector<std::string> lines;
  for (const TFolder& folder : ReaderFolders()) {
    // Outlook's own hidden folders are no source a person would choose.
    if (folder.Kind != kind || IsOutlookSystemFolder(folder.Name)) {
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
  const ReadTexts texts = TextsForKind(SelectedKind());
  SetStatusText(texts.status);
  ItemList_.clear();
  ReaderReadFolder(SourceFolders_[static_cast<std::size_t>(folderIndex_)].Name, ItemList_);
  view_.SetText(MainControl::srcDataLabel, ReadCountText(ItemList_, texts));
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
        throw Exception(SourceFailureText(source, e), e.Kind());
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
