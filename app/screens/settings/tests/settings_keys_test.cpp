// The settings window by keys: a control reached by Tab or Shift+Tab from the sidebar is scrolled into view, whatever
// the page's scroll position was.
#include "app/screens/settings/settings_window.h"
#include "app/settings/tests/settings_bench.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

namespace {

// One pass is not enough when a finished pool job posts an event whose handler starts another job,
// so waiting and event delivery alternate, for six rounds at most.
void settle() {
  for (int i = 0; i < 6; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
  }
}

}  // namespace

TEST(SettingsKeys, AControlReachedFromTheSidebarIsInView) {
  const struct {
    const char* name;
    bool scrolledToTheEnd;  // where the page stands before the move
    Qt::Key key;
  } cases[] = {
      {"Tab to the page's first control, the page scrolled to its end", true, Qt::Key_Tab},
      {"Shift+Tab to the page's last control, the page at its top", false, Qt::Key_Backtab},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case: a page remembered under "settingsTab" would otherwise open instead of
    // the general page.
    QSettings().clear();
    SettingsBench bench;
    FakeFolderChooser chooser;
    SettingsWindow window(bench.parts(), chooser);
    // The application's maintenance sections make the general page far taller than the window.
    window.setMaintenanceSections({[](QWidget* parent) {
      auto* section = new QWidget(parent);
      // A fixed height cannot be squeezed by the layout, so the page has to overflow the viewport.
      section->setFixedHeight(1200);
      return section;
    }});
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() stays null until one of the application's windows is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
    QScrollArea* area = window.pageArea();
    QScrollBar* bar = area->verticalScrollBar();
    // With a maximum of 0 both cases would pass without any scrolling.
    ASSERT_GT(bar->maximum(), 0) << "the page fits: nothing to scroll " << area->viewport()->height() << " "
                                 << area->widget()->height() << " " << window.height();
    // Each case starts at the end opposite its target, so the focus change itself must move the
    // page.
    bar->setValue(c.scrolledToTheEnd ? bar->maximum() : 0);
    window.sidebar()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(window.sidebar()->hasFocus());

    QTest::keyClick(window.sidebar(), c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    settle();
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    ASSERT_TRUE(area->widget()->isAncestorOf(now)) << "the keyboard did not go to the page";
    // In viewport coordinates, a control 20 px down a page scrolled by 600 sits at y -580, and
    // contains() also refuses one that is only partly visible.
    const QRect shown(now->mapTo(area->viewport(), QPoint(0, 0)), now->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown))
        << now->metaObject()->className() << " « " << now->accessibleName().toStdString() << " » at y " << shown.y()
        << ", the view " << area->viewport()->height() << " high";
    EXPECT_FALSE(now->accessibleName().isEmpty()) << now->metaObject()->className();
  }
}
