// The floating help switch never lies over what a screen shows: every screen of the sidebar, at the window's
// minimum and usual sizes, with help mode off and on (the switch is wider then).
#include "app/entry/vantel_app.h"
#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_mode_button.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/sidebar.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTest>
#include <QTextEdit>

namespace {

// Plain containers and backgrounds don't count, so the switch may lie over them. A label is
// settled by the first test alone: with neither text nor pixmap it shows nothing.
bool showsSomething(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return !label->text().isEmpty() || !label->pixmap().isNull();
  // An item view counts through its viewport, the child its rows are painted on, so the whole list
  // area counts even where no row reaches.
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
         qobject_cast<QComboBox*>(w) || qobject_cast<QProgressBar*>(w) || qobject_cast<QAbstractSlider*>(w) ||
         qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
         (w->parentWidget() && qobject_cast<QAbstractItemView*>(w->parentWidget()) &&
          w == qobject_cast<QAbstractItemView*>(w->parentWidget())->viewport());
}

// What of the screen's content the switch covers: "<class> <name> '<text>'" per widget.
QStringList covered(RootView* root) {
  QStringList found;
  QWidget* view = root->currentView();
  if (!view) return found;
  // geometry() is relative to the button's parent, so comparing it with rectangles mapped to root
  // relies on that parent sharing root's origin.
  const QRect help = root->helpModeButton()->geometry();
  for (QWidget* w : view->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || !showsSomething(w)) continue;
    // Clipped by the ancestors: a widget scrolled out of sight gives an empty region, and a
    // 40-pixel button showing only its top 10 counts for those 10.
    const QRect seen = w->visibleRegion().boundingRect();
    if (seen.isEmpty()) continue;
    const QRect onRoot(w->mapTo(root, seen.topLeft()), seen.size());
    // Touching edges don't intersect: a widget at x 900, 100 wide, ends at pixel 999 and clears a
    // switch starting at 1000.
    if (!onRoot.intersects(help)) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    found << QString::fromUtf8(w->metaObject()->className()) + u' ' + w->objectName() + QStringLiteral(" '") +
                 text.left(40) + u'\'';
  }
  return found;
}

// Enough disks and files that the screens' lists reach the bottom of the window.
void seedLibrary() {
  // SQLite creates a missing database file but not its folder.
  QDir().mkpath(AppPaths::appSupport());
  const auto db = Library::open(AppPaths::appSupport() + QStringLiteral("/vantel.sqlite"));
  db->queue().write([](DatabaseConnection& c) {
    // The files below refer to this row as projectID 1, which relies on the project table starting
    // empty.
    c.execute("INSERT INTO project (name, folderName, validated) VALUES ('Mariage', 'P-Mariage', 1)");
    for (int d = 0; d < 30; ++d)
      c.execute(QStringLiteral("INSERT INTO volume (uuid, name, lastScan) VALUES ('u-%1', 'Disque %1', "
                               "'2026-11-03 10:00:00.000')")
                    .arg(d, 2, 10, QLatin1Char('0'))
                    .toUtf8()
                    .constData());
    // The number is padded to four digits, so 42 gives C0042.MP4 and each path is distinct; all
    // 300 sit on u-00, the first disk above.
    for (int i = 0; i < 300; ++i)
      c.execute(QStringLiteral("INSERT INTO file (volumeUUID, relativePath, projectID, kind, size, modified, camera) "
                               "VALUES ('u-00', 'P-Mariage/2-RUSHS/C%1.MP4', 1, 'video', 1500000000, "
                               "'2026-10-01 09:00:00.000', 'A7V')")
                    .arg(i, 4, 10, QLatin1Char('0'))
                    .toUtf8()
                    .constData());
  });
}

}  // namespace

TEST(HelpRoom, TheHelpSwitchCoversNoContentOfAnyScreen) {
  QSettings().clear();
  // Seeded before the application is built, so that it starts on a filled library.
  seedLibrary();
  VantelApp app;
  MainWindow& window = app.window();
  window.show();
  RootView* root = window.rootView();
  const QList<QSize> sizes{window.minimumSize(), QSize(1200, 780)};
  for (const QSize& size : sizes)
    for (bool helpOn : {false, true}) {
      // Set before the resize and the event pass, so the layout measured is the one with the
      // switch at its width for this mode.
      HelpMode::setOn(helpOn);
      window.resize(size);
      QApplication::processEvents();
      const QList<QAbstractButton*> items = root->sidebar()->itemButtons();
      // With no items the loop below would pass without checking a screen.
      ASSERT_FALSE(items.isEmpty());
      for (QAbstractButton* item : items) {
        if (!item->isVisible()) continue;
        QTest::mouseClick(item, Qt::LeftButton);
        // Unlike a plain sleep, qWait keeps the event loop running, so queued results and repaints
        // are handled meanwhile.
        QTest::qWait(300);  // the screen's reads arrive
        // Comparing the joined list with an empty string makes a failure print the covered
        // widgets, and EXPECT lets the remaining screens still be checked.
        EXPECT_EQ(covered(root).join(QStringLiteral(", ")).toStdString(), "")
            << item->text().toStdString() << " at " << size.width() << "x" << size.height()
            << (helpOn ? " with help mode on" : "");
      }
    }
  // The last pass leaves help mode on, and it is set through a static call rather than on this
  // window, so it is turned off for later tests in the process.
  HelpMode::setOn(false);
}
