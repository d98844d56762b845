// The server folder panel: the folder lists of the selected tab, the target selection, the id
// and rights box and the creation of a folder.

#include <QSignalBlocker>

#include "gui/qt/main_window.h"

namespace ravlen {

// Rows are added in the container list's order, so row n of the box stands for containers[n];
// ListBoxDblClick and the import read ids by that row number.
void TMain::SetLines(TListBox* list, const ContainerList& containers) {
  // Replacing the lines is no selection by anybody.
  const QSignalBlocker blocker(list);
  list->clear();
  for (const ContainerPair& container : containers) {
    list->addItem(QString::fromStdString(container.name));
  }
}

// True when either list has a row selected; a user's pick clears the other list, so normally only
// one holds the target.
bool TMain::TargetSelected() const {
  return !ListBoxPersonal->selectedItems().isEmpty() || !ListBoxShared->selectedItems().isEmpty();
}

void TMain::TabControlZelmoChange() {
  // With an Outlook store already chosen, its folder list is rebuilt for the folder kind of the
  // new tab.
  if (OutlookSessionOpen() && SrcStores->currentIndex() >= 0) {
    SrcStoresChange();
  }
  // Items read for another tab do not fit this one, so they are dropped and importing waits for a
  // new read.
  srcImportButton->setEnabled(false);
  ItemList.clear();
  if (!Connected()) {
    return;
  }
  // Both boxes and their lists are emptied before the server is asked, so a box never keeps rows
  // of the tab that was left.
  SetLines(ListBoxPersonal, {});
  SetLines(ListBoxShared, {});
  PersonalContainers.clear();
  SharedContainers.clear();
  const ZelmoTab tab = SelectedTab();
  const bool showDeleted = CheckBoxDeletedFolder->isChecked();
  PersonalContainers = ListContainers(*Rpc, tab, kPersonalContainers, showDeleted);
  SetLines(ListBoxPersonal, PersonalContainers);
  SharedContainers = ListContainers(*Rpc, tab, kSharedContainers, showDeleted);
  SetLines(ListBoxShared, SharedContainers);
}

void TMain::CheckBoxDeletedFolderChange() {
  TabControlZelmoChange();
}

void TMain::ListBoxSelectionChange(TListBox* sender, bool byUser) {
  // Only a user's choice clears the other list; a change made by code leaves both selections as
  // they are.
  if (byUser && sender == ListBoxShared) {
    ListBoxPersonal->clearSelection();
  } else if (byUser && sender == ListBoxPersonal) {
    ListBoxShared->clearSelection();
  }
  GroupBoxSources->setEnabled(true);
  // Importing needs both a target and read items; SrcFoldersReadClick checks the same pair from
  // the other side.
  if (!ItemList.empty()) {
    srcImportButton->setEnabled(true);
  }
}

void TMain::ListBoxDblClick(TListBox* sender) {
  const QList<QListWidgetItem*> selected = sender->selectedItems();
  // Without a selected line there is nothing to describe.
  if (sender->count() == 0 || selected.isEmpty()) {
    return;
  }
  // The row indexes the container list of the same box; the check below covers a box and list of
  // different lengths.
  const auto i = static_cast<std::size_t>(sender->row(selected.front()));
  const ContainerList& containers = sender == ListBoxShared ? SharedContainers : PersonalContainers;
  if (i >= containers.size()) {
    return;
  }
  dialogs_.ShowMessage(selected.front()->text().toStdString() + "\n\nid: " + containers[i].id +
                       "\nRechte: " + containers[i].rights);
}

void TMain::ButtonNewFolderClick() {
  if (!Connected()) {
    return;
  }
  // Index 1 means a shared folder; every other index, including -1 for none, means a personal one.
  const char* type = NewFolderType->currentIndex() == 1 ? kSharedContainers : kPersonalContainers;
  Rpc->AddContainer(ApplicationName(SelectedTab()), NewFolder->text().toStdString(), type);
  // The lists are loaded again so the new folder shows up.
  TabControlZelmoChange();
}

}  // namespace ravlen
