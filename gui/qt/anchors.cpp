/*
 * Gives every parent that has a widget with an "anchors" property one AnchorKeeper. The keeper is
 * an event filter that records the parent's size and each anchored child's geometry when it is
 * made. On every resize of the parent, it places each recorded child again from that record and
 * the size difference. Children without the property are never moved.
 */
#include "gui/qt/anchors.h"

#include <QEvent>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace ravlen {
namespace {

struct Anchor {
  bool left = true, top = true, right = false, bottom = false;
};

// Watches one parent and moves its anchored children when it is resized, measured against the
// geometry that each had when the parent had its designed size.
class AnchorKeeper : public QObject {
 public:
  explicit AnchorKeeper(QWidget* parent) : QObject(parent), parent_(parent) {
    designed_ = parent->size();
    for (QObject* child : parent->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (widget == nullptr || !widget->property("anchors").isValid()) {
        continue;
      }
      // Only the edges named count: "right" alone anchors the right edge only, unknown words are
      // ignored, and spaces around the commas are trimmed.
      Anchor anchor{false, false, false, false};
      for (const QString& edge : widget->property("anchors").toString().split(',')) {
        const QString name = edge.trimmed();
        anchor.left |= name == "left";
        anchor.top |= name == "top";
        anchor.right |= name == "right";
        anchor.bottom |= name == "bottom";
      }
      // Later placement always starts from this recorded geometry rather than the current one, so
      // the keeper must be made while the parent still has its designed size.
      children_.push_back({widget, widget->geometry(), anchor});
    }
    parent->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent_ && event->type() == QEvent::Resize) {
      Place();
    }
    return false;
  }

 private:
  struct Child {
    QWidget* widget;
    QRect designed;
    Anchor anchor;
  };

  // Worked example: designed x 10, width 100, grow 40. Both edges give width 140; the second edge
  // alone gives x 50; neither edge gives x 30; the first edge alone leaves x and width as they
  // are.
  static void Span(bool first, bool second, int grow, int& position, int& length) {
    if (first && second) {
      length += grow;
    } else if (second) {
      position += grow;
    } else if (!first) {
      position += grow / 2;  // anchored on neither edge: keeps its place in the middle
    }
  }

  void Place() {
    const int dx = parent_->width() - designed_.width();
    const int dy = parent_->height() - designed_.height();
    for (const Child& child : children_) {
      int x = child.designed.x(), y = child.designed.y();
      int w = child.designed.width(), h = child.designed.height();
      Span(child.anchor.left, child.anchor.right, dx, x, w);
      Span(child.anchor.top, child.anchor.bottom, dy, y, h);
      child.widget->setGeometry(x, y, w, h);
    }
  }

  QWidget* parent_;
  QSize designed_;
  std::vector<Child> children_;
};

// Recurses so that nested containers get keepers of their own. The keeper is a QObject child of
// the parent, so it is deleted along with the parent.
void KeepAnchorsBelow(QWidget* parent) {
  bool anchored = false;
  for (QObject* child : parent->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) {
      anchored |= widget->property("anchors").isValid();
      KeepAnchorsBelow(widget);
    }
  }
  if (anchored) {
    new AnchorKeeper(parent);
  }
}

}  // namespace

void KeepAnchors(QWidget* form) {
  KeepAnchorsBelow(form);
}

}  // namespace ravlen
