/*
 * Collects the controls under a root by a recursive walk over layouts and children, then links
 * neighbours in that list with Qt's tab order. The list is rebuilt at each call, not stored, so it
 * reflects the widgets present at that moment. keep() adds an application-wide event filter that
 * relinks on a Tab press, before Qt moves the focus.
 */
#include "app/screens/shell/tab_order.h"

#include <QApplication>

#include <algorithm>

#include <QKeyEvent>
#include <QLayout>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

namespace {

// A widget with a focus proxy is left out: its focus goes to the proxy, which is listed itself if
// the walk meets it.
bool stopsTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy(); }

void walk(QWidget* w, QList<QWidget*>& out);

void walkLayout(QLayout* layout, QList<QWidget*>& out) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget())
      walk(w, out);
    else if (QLayout* inner = item->layout())
      walkLayout(inner, out);
  }
}

// The widgets a layout holds, its inner layouts' included.
void laidOut(QLayout* layout, QSet<QWidget*>& out) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget())
      out.insert(w);
    else if (QLayout* inner = item->layout())
      laidOut(inner, out);
  }
}

void walk(QWidget* w, QList<QWidget*>& out) {
  if (w->isWindow() && !out.isEmpty()) return;  // a sheet or a popup has its own chain
  if (stopsTab(w)) out.append(w);
  if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
    if (scroll->widget()) walk(scroll->widget(), out);
    return;
  }
  // What the layouts hold has been walked already; without this set the child loop below would
  // list those controls twice.
  QSet<QWidget*> inLayout;
  if (w->layout()) {
    walkLayout(w->layout(), out);
    laidOut(w->layout(), inLayout);
  }
  // Controls a widget places itself (a chip's remove button) come with it, not after the whole window.
  for (QObject* child : w->children()) {
    auto* c = qobject_cast<QWidget*>(child);
    if (c && !c->isWindow() && !inLayout.contains(c)) walk(c, out);
  }
}

class Keeper : public QObject {
 public:
  // Owned by the root, so the filter ends with it and never outlives root_.
  explicit Keeper(QWidget* root) : QObject(root), root_(root) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    // The window itself gets the key while nothing has the focus yet: Tab starts at the first control, Shift+Tab at
    // the last, as reading goes.
    if (root_->parentWidget() && w == root_->window() && !w->focusWidget()) {
      QList<QWidget*> order = TabOrder::reading(root_);
      if (key == Qt::Key_Backtab) std::reverse(order.begin(), order.end());
      for (QWidget* c : order)
        if (c->isVisible() && c->isEnabled()) {
          TabOrder::follow(root_);
          c->setFocus(key == Qt::Key_Backtab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
          // Consumed here: passed on, the key would move the focus one control further.
          return true;
        }
      return false;
    }
    if (w == root_ || root_->isAncestorOf(w)) TabOrder::follow(root_);
    // Left to Qt, which makes the move itself along the chain just set.
    return false;
  }

 private:
  QWidget* root_;
};

}  // namespace

namespace TabOrder {

QList<QWidget*> reading(QWidget* root) {
  QList<QWidget*> out;
  walk(root, out);
  out.removeAll(root);
  return out;
}

void follow(QWidget* root) {
  const QList<QWidget*> order = reading(root);
  // For A, B, C this links A to B, then B to C. An empty list or a single control sets nothing.
  for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void keep(QWidget* root) {
  follow(root);
  new Keeper(root);
}

bool focusFirst(QWidget* root, Qt::FocusReason reason) {
  if (!root) return false;
  // Visibility is asked relative to the window, so a control qualifies even before its window is
  // shown.
  for (QWidget* w : reading(root))
    if (w->isVisibleTo(w->window()) && w->isEnabled() && !qobject_cast<QAbstractScrollArea*>(w)) {
      w->setFocus(reason);
      return true;
    }
  return false;
}

}  // namespace TabOrder
