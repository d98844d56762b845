// Every text of the windows is shown whole, the tool bar's buttons and every control inside its
// parent, and nothing covers another control, at the scale
// this process runs at (QT_SCALE_FACTOR: CTest runs the tests at 1 and at 1.5); the window opens
// inside its screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QToolBar>

#include <string>
#include <vector>

#include "gui/qt/connect_dialog.h"
#include "gui/qt/dialogs.h"
#include "gui/qt/main_window.h"

namespace ravlen::gui_test {
namespace {

std::string Name(const QWidget* widget) {
  return widget->objectName().toStdString() + " (" + widget->metaObject()->className() + ")";
}

// What does not fit: "Label4 (QLabel): needs 61 x 15, has 57 x 15".
std::vector<std::string> CutTexts(const QWidget& form) {
  std::vector<std::string> cut;
  const auto check = [&](const QWidget* widget, QSize needed) {
    if (needed.width() > widget->width() || needed.height() > widget->height()) {
      cut.push_back(Name(widget) + ": needs " + std::to_string(needed.width()) + " x " +
                    std::to_string(needed.height()) + ", has " + std::to_string(widget->width()) +
                    " x " + std::to_string(widget->height()));
    }
  };
  for (const QWidget* widget : form.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&form)) {
      continue;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget);
        label != nullptr && !label->text().isEmpty() && label->pixmap().isNull()) {
      const QRect text = label->fontMetrics().boundingRect(label->text());
      const QMargins margins = label->contentsMargins();
      check(label, QSize(text.width() + margins.left() + margins.right(),
                         label->fontMetrics().height() + margins.top() + margins.bottom()));
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
               button != nullptr && !button->text().isEmpty()) {
      // Check boxes and push buttons hint at more height than their text needs.
      check(button, QSize(button->sizeHint().width(), button->fontMetrics().height()));
    } else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
      // The widest entry beside the arrow, as the box draws its current one.
      QComboBox probe;
      probe.setFont(box->font());
      for (int i = 0; i < box->count(); ++i) {
        probe.addItem(box->itemText(i));
      }
      probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
      check(box, QSize(probe.sizeHint().width(), box->fontMetrics().height()));
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
      check(group, QSize(group->fontMetrics().horizontalAdvance(group->title()) + 16, 1));
    }
  }
  return cut;
}

// Visible siblings that cover each other (the stop button takes the import button's place, so
// only one of them is visible at a time).
std::vector<std::string> Overlaps(const QWidget& form) {
  std::vector<std::string> overlaps;
  for (const QWidget* parent : form.findChildren<QWidget*>()) {
    std::vector<const QWidget*> children;
    for (const QObject* child : parent->children()) {
      const auto* widget = qobject_cast<const QWidget*>(child);
      if (widget != nullptr && widget->isVisibleTo(&form) && !widget->isWindow() &&
          !widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_")) {
        children.push_back(widget);
      }
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
      for (std::size_t j = i + 1; j < children.size(); ++j) {
        if (children[i]->geometry().intersects(children[j]->geometry())) {
          overlaps.push_back(Name(children[i]) + " and " + Name(children[j]));
        }
      }
    }
  }
  return overlaps;
}

// Controls that reach beyond their parent's inside, where its frame or edge cuts them:
// "ListBoxShared (TListBox) beyond TabControlZelmoPanel (QFrame)".
std::vector<std::string> CutByTheirParent(const QWidget& form) {
  std::vector<std::string> cut;
  for (const QWidget* widget : form.findChildren<QWidget*>()) {
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr || !widget->isVisibleTo(&form) || widget->isWindow() ||
        widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")) {
      continue;
    }
    // A tab bar lies on its panel's top edge, as a tab control's does.
    const QRect inside =
        qobject_cast<const QTabBar*>(widget) ? parent->rect() : parent->contentsRect();
    if (!inside.contains(widget->geometry())) {
      cut.push_back(Name(widget) + " beyond " + Name(parent));
    }
  }
  return cut;
}

// Tool bar buttons whose picture and caption do not fit: "Disconnect: needs 70, has 66".
std::vector<std::string> CutToolButtons(const QMainWindow& window) {
  std::vector<std::string> cut;
  for (const QToolBar* bar : window.findChildren<QToolBar*>()) {
    for (QAction* action : bar->actions()) {
      const QWidget* button = bar->widgetForAction(action);
      if (button == nullptr || !button->isVisibleTo(&window)) {
        continue;
      }
      const int needed = button->sizeHint().height();
      const QRect at = button->geometry();
      if (needed > at.height() || at.top() < 0 || at.bottom() >= bar->height()) {
        cut.push_back(action->text().toStdString() + ": needs " + std::to_string(needed) +
                      ", has " + std::to_string(at.height()) + " at " + std::to_string(at.top()) +
                      " in a bar of " + std::to_string(bar->height()));
      }
    }
  }
  return cut;
}

TEST(Layout, EveryTextIsWholeAndNothingCoversAnother) {
  Dialogs dialogs;
  dialogs.SetScripted(true);
  TMain window(dialogs);
  window.show();
  TConnect connect(ConnectDefaults{"zelmo.example.com:8443", "demo", "demo"});
  connect.show();
  QApplication::processEvents();
  SCOPED_TRACE("scale " + qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString());
  EXPECT_THAT(CutTexts(window), ::testing::IsEmpty());
  EXPECT_THAT(CutTexts(connect), ::testing::IsEmpty());
  EXPECT_THAT(Overlaps(*window.centralWidget()), ::testing::IsEmpty());
  EXPECT_THAT(Overlaps(connect), ::testing::IsEmpty());
  EXPECT_THAT(CutByTheirParent(*window.centralWidget()), ::testing::IsEmpty());
  EXPECT_THAT(CutToolButtons(window), ::testing::IsEmpty());
}

TEST(Layout, WindowOpensInsideItsScreen) {
  Dialogs dialogs;
  TMain window(dialogs);
  const QRect available = window.screen()->availableGeometry();
  if (available.width() < window.width() || available.height() < window.height()) {
    GTEST_SKIP() << "the screen is smaller than the window at this scale";
  }
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(available.contains(window.geometry()))
      << "window at " << window.x() << "," << window.y() << " size " << window.width() << "x"
      << window.height() << " on a screen of " << available.width() << "x" << available.height();
}

}  // namespace
}  // namespace ravlen::gui_test
