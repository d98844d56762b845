// The Outlook source selection: stores, the folders of the selected tab's kind, and reading a
// folder into the item list. Outlook is called from this (the GUI) thread only.

#include <QSignalBlocker>

#include "base/system_services.h"
#include "gui/qt/main_window.h"
#include "gui/qt/window_reader_progress.h"
#include "reader/source_selection.h"

namespace ravlen {

// RAVLEN_MAILBOX names the mailbox and RAVLEN_PST_PASSWORD gives a PST password; with the
// program's directory they go to ChooseOutlookSource, which decides the source.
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

// Addressbook and any value outside the three cases share the address book texts returned after
// the switch.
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

void TMain::SrcFoldersScanClick() {
  {
    // Blocked so that emptying the boxes does not run SrcStoresChange or SrcFoldersChange.
    const QSignalBlocker storesBlocker(SrcStores);
    const QSignalBlocker foldersBlocker(SrcFolders);
    SrcStores->clear();
    SrcFolders->clear();
  }
  SrcFolders->setEnabled(false);
  // The folders offered before belong to the earlier scan: reading waits for a new choice.
  SrcFoldersRead->setEnabled(false);
  SourceStores.clear();
  // The old session is released before the new one is made, so two never live at once.
  Outlook.reset();
  Outlook = std::make_unique<OutlookSession>(options_.outlook);
  // When Outlook cannot be reached, the boxes stay empty and the folder box stays disabled.
  if (!Outlook->OutlookConnect()) {
    return;
  }
  SourceStores = Outlook->GetStores();
  {
    const QSignalBlocker blocker(SrcStores);
    for (const std::string& storeId : SourceStores) {
      SrcStores->addItem(QString::fromStdString(Outlook->GetStoreName(storeId)));
    }
    // No store is preselected; the user's choice then runs SrcStoresChange, which the blocker kept
    // quiet while filling.
    SrcStores->setCurrentIndex(-1);
  }
  if (!SourceStores.empty()) {
    SrcStores->setEnabled(true);
  }
}

void TMain::SrcStoresChange() {
  SrcFolders->setEnabled(false);
  {
    const QSignalBlocker blocker(SrcFolders);
    SrcFolders->clear();
  }
  SrcFoldersRead->setEnabled(false);
  const int i = SrcStores->currentIndex();
  // Rows of SrcStores match SourceStores by index, both being filled in one loop; -1 means no
  // store is chosen.
  if (i < 0 || static_cast<std::size_t>(i) >= SourceStores.size()) {
    return;
  }
  Outlook->SelectStore(SourceStores[static_cast<std::size_t>(i)]);
  SourceFolders.clear();
  // Only folders whose kind equals the selected tab's FolderKind are offered, and SourceFolders
  // gets each offered folder in row order, so a row's index finds its folder.
  const std::int32_t kind = FolderKind(SelectedTab());
  for (const TFolder& folder : Outlook->GetFolders()) {
    if (folder.Kind != kind) {
      continue;
    }
    // A folder named "Kontakte" holding 12 items shows as "Kontakte (12)".
    const std::string line =
        folder.Name + " (" + std::to_string(Outlook->GetItemCount(folder.Name)) + ")";
    const QSignalBlocker blocker(SrcFolders);
    SrcFolders->addItem(QString::fromStdString(line));
    // Kept at -1 after each add, so no folder counts as chosen until the user picks one, which
    // enables reading.
    SrcFolders->setCurrentIndex(-1);
    SourceFolders.push_back(folder);
  }
  if (SrcFolders->count() > 0) {
    SrcFolders->setEnabled(true);
  }
}

void TMain::SrcFoldersChange() {
  // Any choice of a folder by the user makes reading possible; filling and clearing the box run
  // with its signals blocked.
  SrcFoldersRead->setEnabled(true);
}

void TMain::SrcFoldersReadClick() {
  const int i = SrcFolders->currentIndex();
  if (i < 0 || static_cast<std::size_t>(i) >= SourceFolders.size()) {
    return;
  }
  const ReadTexts texts = TextsForTab(SelectedTab());
  SetStatusText(texts.status);
  // ReadFolder fills ItemList, so the earlier read's items are dropped first.
  ItemList.clear();
  Outlook->ReadFolder(SourceFolders[static_cast<std::size_t>(i)].Name, ItemList, *readerProgress_);
  // With 25 items read on the Tasks tab, the label reads "25 Aufgaben".
  srcDataLabel->setText(QString::fromStdString(std::to_string(ItemList.size()) + texts.suffix));
  // Without a target the button stays off; ListBoxSelectionChange turns it on once a target is
  // chosen.
  if (!ItemList.empty() && TargetSelected()) {
    srcImportButton->setEnabled(true);
  }
  ImportProgressBar->setValue(0);
}

}  // namespace ravlen
