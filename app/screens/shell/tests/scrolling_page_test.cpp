// A page that scrolls as a whole, entered by the keyboard from outside it (the sidebar, a window's other controls):
// the control that takes the keyboard is brought into view, whichever end the keyboard comes in by.
#include "app/screens/shell/scrolling_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

TEST(ScrollingPage, TheControlTheKeyboardBringsInFromOutsideIsInView) {
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* outside = new QPushButton(QStringLiteral("Barre latérale"), &window);
  row->addWidget(outside);
  auto* holder = new QWidget(&window);
  row->addWidget(holder, 1);
  const ScrollingPage page = scrollingPage(holder, {8, 8, 8, 8}, 8);
  QList<QPushButton*> controls;
  for (int i = 1; i <= 30; ++i) {
    controls << new QPushButton(QStringLiteral("Réglage %1").arg(i), page.page);
    page.column->addWidget(controls.last());
  }
  window.resize(420, 240);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QScrollBar* bar = page.scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the page must scroll for the fault to show";

  const struct {
    const char* what;
    Qt::Key key;
    bool fromEnd;  // where the page was left scrolled: the other end from where the keyboard lands
    QPushButton* lands;
  } walks[] = {
      {"Tab into the page left at its end", Qt::Key_Tab, true, controls.first()},
      {"Shift+Tab round to the page's last control", Qt::Key_Backtab, false, controls.last()},
  };
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.what);
    outside->setFocus(Qt::OtherFocusReason);
    bar->setValue(walk.fromEnd ? bar->maximum() : 0);
    QTest::keyClick(outside, walk.key);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), walk.lands);
    const QRect shown = page.scroll->viewport()->rect();
    const QRect at(walk.lands->mapTo(page.scroll->viewport(), QPoint(0, 0)), walk.lands->size());
    EXPECT_TRUE(shown.contains(at)) << "at " << at.top() << ".." << at.bottom() << " in a page showing " << shown.top()
                                    << ".." << shown.bottom();
  }
}
