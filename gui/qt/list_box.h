#pragma once

#include <QListWidget>

namespace ravlen {

// A list box that tells whether a selection change was made by the user (mouse or keyboard on
// the list) or by code, as the folder panel must not let a selection made by code clear the
// other list's.
class TListBox : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;

 signals:
  void SelectionChange(ravlen::TListBox* sender, bool byUser);
  // A double click anywhere on the list, on a line or not.
  void DblClick(ravlen::TListBox* sender);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  bool userInput_ = false;
};

}  // namespace ravlen

using ravlen::TListBox;
