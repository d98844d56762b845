/*
 * Each mouse or key event on the list sets userInput_ while the base class handles it, so any
 * selection change that event causes reports byUser as true. Changes made by code outside these
 * handlers report false. DblClick is sent only after the flag is restored.
 */
#include "gui/qt/list_box.h"

namespace ravlen {
namespace {

// Sets a flag for the time of one input event.
class FlagScope {
 public:
  // Restoring the old value instead of false keeps the flag set when one handler runs inside
  // another.
  explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = old_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

void TListBox::mousePressEvent(QMouseEvent* event) {
  FlagScope scope(userInput_);
  QListWidget::mousePressEvent(event);
}

void TListBox::mouseMoveEvent(QMouseEvent* event) {
  FlagScope scope(userInput_);
  QListWidget::mouseMoveEvent(event);
}

void TListBox::keyPressEvent(QKeyEvent* event) {
  FlagScope scope(userInput_);
  QListWidget::keyPressEvent(event);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  {
    FlagScope scope(userInput_);
    QListWidget::mouseDoubleClickEvent(event);
  }
  emit DblClick(this);
}

void TListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QListWidget::selectionChanged(selected, deselected);
  emit SelectionChange(this, userInput_);
}

}  // namespace ravlen
