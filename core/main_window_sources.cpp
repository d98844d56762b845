// The Outlook source selection: stores, the folders of the selected tab's kind, and reading a
// folder into the item list. Outlook is called from the window's thread only.

#include "core/main_window_logic.h"

#include "base/system_services.h"
#include "reader/source_selection.h"

namespace ravlen {

OutlookSource OutlookSourceFromEnvironment() {
  OutlookChoice choice;
  choice.mailbox = EnvironmentText("RAVLEN_MAILBOX");
  if (choice.mailbox && choice.mailbox->empty()) {
    choice.mailbox.reset();  // an empty variable counts as unset
  }
  choice.pstPassword = EnvironmentText("RAVLEN_PST_PASSWORD");
  choice.programDirectory = ProgramDirectory();
  return ChooseOutlookSource(choice);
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
    storeIndex_ = -1;
    folderIndex_ = -1;
    view_.SetItems(MainControl::SrcStores, {});
    view_.SetItems(MainControl::SrcFolders, {});
    SetEnabled(MainControl::SrcFolders, false);
    // The folders offered before belong to the earlier scan: reading waits for a new choice.
    SetEnabled(MainControl::SrcFoldersRead, false);
    SourceStores_.clear();
    if (!ReaderConnect()) {
      return;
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
  });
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
  Outlook_ = std::make_unique<OutlookSession>(options_.outlook);
  Outlook_->UsePictureFolder(pictures_);
  // An Outlook that cannot be reached says why in the error box, as the command line does.
  try {
    ConnectSession(*Outlook_);
  } catch (...) {
    Outlook_.reset();
    throw;
  }
  return true;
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
