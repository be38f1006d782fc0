/*
 * Builds a page that scrolls as a whole and keeps the focused control in view. The page is wired
 * to the application's focus changes, and each scroll is queued through the event loop, then its
 * conditions are checked again before anything moves.
 */
#include "app/screens/shell/scrolling_page.h"

#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

ScrollingPage scrollingPage(QWidget* owner, const QMargins& margins, int spacing) {
  auto* outer = new QVBoxLayout(owner);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(owner);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Not a Tab stop of its own: it shows nothing that takes keys.
  scroll->setFocusPolicy(Qt::NoFocus);
  outer->addWidget(scroll);
  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  // The keyboard comes in from the sidebar or the window's other controls too, not only from within.
  followKeyboard(scroll, 0, 8);
  return {scroll, page, column};
}

namespace {

void showFocused(QScrollArea* scroll, QWidget* control, int xMargin, int yMargin, bool withItsRow) {
  QWidget* inside = scroll->widget();
  // The control may have been deleted, or have lost the focus, while the call was queued.
  if (!control || !control->hasFocus() || !inside || !inside->isAncestorOf(control)) return;
  QWidget* row = control;
  while (row->parentWidget() != inside) row = row->parentWidget();
  // With a yMargin of 8, a 100-pixel row needs a viewport at least 116 high; otherwise only the
  // control is brought into view.
  if (withItsRow && row != control && row->height() + 2 * yMargin <= scroll->viewport()->height())
    scroll->ensureWidgetVisible(row, xMargin, yMargin);
  // Comes last, so the control's own position has the final say over its row's.
  scroll->ensureWidgetVisible(control, xMargin, yMargin);
}

}  // namespace

void followKeyboard(QScrollArea* scroll, int xMargin, int yMargin, bool withItsRow) {
  QObject::connect(qApp, &QApplication::focusChanged, scroll, [=](QWidget*, QWidget* now) {
    if (!now || !scroll->widget() || !scroll->widget()->isAncestorOf(now)) return;
    QMetaObject::invokeMethod(
        scroll, [=, control = QPointer<QWidget>(now)] { showFocused(scroll, control, xMargin, yMargin, withItsRow); },
        Qt::QueuedConnection);
  });
}
