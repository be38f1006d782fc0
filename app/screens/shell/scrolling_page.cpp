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
  // Not a Tab stop of its own: it shows nothing that takes keys, and follows the focused control by itself.
  scroll->setFocusPolicy(Qt::NoFocus);
  outer->addWidget(scroll);
  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  return {scroll, page, column};
}

void followKeyboard(QScrollArea* scroll, int xMargin, int yMargin) {
  QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll, xMargin, yMargin](QWidget*, QWidget* now) {
    QWidget* inside = scroll->widget();
    if (!now || !inside || !inside->isAncestorOf(now)) return;
    QMetaObject::invokeMethod(
        scroll,
        [scroll, xMargin, yMargin, control = QPointer<QWidget>(now)] {
          QWidget* inside = scroll->widget();
          if (control && control->hasFocus() && inside && inside->isAncestorOf(control))
            scroll->ensureWidgetVisible(control, xMargin, yMargin);
        },
        Qt::QueuedConnection);
  });
}
