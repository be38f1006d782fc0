// « Sauvegardes » by keys alone with more projects than its list shows: the keyboard coming into the list from the
// controls around it lands on a row that is in view, heard by a name.
#include "app/root/tests/model_fixture.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/backups/tests/backups_fixture.h"
#include "app/screens/shell/accessible_names.h"
#include "core/events/project_sync.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace {

class BackupsKeysTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(20);
    AppSettings s;
    s.roleSoloMigrated = s.teamShareMigrated = true;
    s.workDisks = {{QStringLiteral("W1"), QString()}};
    s.backupDisks = {{QStringLiteral("B1"), QString()}};
    s.save();
  }
};

QString heard(QWidget* w) {
  QAccessibleInterface* i = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
  return i ? i->text(QAccessible::Name) : QStringLiteral("<rien>");
}

// The list's row that holds `w`, or null when `w` is not in the list.
QWidget* rowOf(QWidget* w, QScrollArea* list) {
  if (!w || !list->widget()->isAncestorOf(w)) return nullptr;
  while (w->parentWidget() != list->widget()) w = w->parentWidget();
  return w;
}

}  // namespace

TEST_F(BackupsKeysTest, TheKeyboardComingIntoTheListFromAroundItLandsOnARowInView) {
  AppModel& m = start();
  m.db()->setPhysicalDisksSource([] { return QHash<QString, QString>{}; });  // the folders stand for two drives
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  mount(work, QStringLiteral("W1"), 2'000'000'000'000);
  mount(volumeFolder(QStringLiteral("SAUVEGARDE"), false), QStringLiteral("B1"), 4'000'000'000'000);
  QStringList projects;
  for (int day = 1; day <= 24; ++day) projects << QStringLiteral("P-Jour %1").arg(day, 2, 10, QLatin1Char('0'));
  for (const QString& p : projects) {
    const QString root = work + QLatin1Char('/') + p;
    const QByteArray bytes = QByteArray(3000, 'x') + p.toUtf8();
    vantel::test::writeFile(root + QStringLiteral("/2-RUSHS/A001.MP4"), bytes);
    m.db()->indexImported({QStringLiteral("W1"), QFileInfo(work).fileName(), true, work}, p,
                          {onDisk(QStringLiteral("W1"), QStringLiteral("2-RUSHS/A001.MP4"), bytes, root)}, {}, {});
  }
  m.bumpIndexVersion();
  m.projectsModel().refresh(false);
  settle();
  AccessibleNames::install();  // as the application does
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  view.resize(900, 560);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return view.rowNames().size() == projects.size();
  }));
  QScrollArea* list = nullptr;
  for (auto* s : view.findChildren<QScrollArea*>())
    if (s->widget() && s->widget()->isAncestorOf(view.row(projects.first()))) list = s;
  ASSERT_TRUE(list);
  ASSERT_GT(list->verticalScrollBar()->maximum(), 0);  // the fault shows only where the list scrolls

  // The stops just before and just after the list, as Tab walks the screen.
  QList<QWidget*> stops;
  for (QWidget* w = view.nextInFocusChain(); w != &view; w = w->nextInFocusChain())
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && view.isAncestorOf(w)) stops << w;
  const auto firstIn = std::find_if(stops.cbegin(), stops.cend(), [&](QWidget* w) { return rowOf(w, list); });
  const auto lastIn = std::find_if(stops.crbegin(), stops.crend(), [&](QWidget* w) { return rowOf(w, list); });
  ASSERT_TRUE(firstIn != stops.cend());
  // Around the window: after the list's last stop comes the screen's first.
  QWidget* before = firstIn == stops.cbegin() ? stops.last() : *(firstIn - 1);
  QWidget* after = lastIn == stops.crbegin() ? stops.first() : *(lastIn - 1);
  ASSERT_FALSE(rowOf(before, list) || rowOf(after, list));
  ASSERT_TRUE(before && after);

  const struct {
    const char* what;
    QWidget* from;
    Qt::Key key;
    QString row;     // the row the key lands on
    bool listAtEnd;  // left scrolled to the end, away from that row
  } keys[] = {
      {"Tab from above the list", before, Qt::Key_Tab, projects.first(), true},
      {"Shift+Tab from below the list", after, Qt::Key_Backtab, projects.last(), false},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.what);
    k.from->setFocus(Qt::OtherFocusReason);
    list->verticalScrollBar()->setValue(k.listAtEnd ? list->verticalScrollBar()->maximum() : 0);
    QTest::keyClick(k.from, k.key);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QWidget* at = QApplication::focusWidget();
    QWidget* row = rowOf(at, list);
    ASSERT_TRUE(row) << heard(at).toStdString();
    EXPECT_EQ(heard(row), k.row);
    EXPECT_FALSE(heard(at).isEmpty());
    const QRect shown = list->viewport()->rect();
    const QRect place(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(shown.contains(place)) << heard(row).toStdString() << " with the keyboard at " << place.top() << ".."
                                       << place.bottom() << " in a list showing " << shown.top() << ".."
                                       << shown.bottom();
  }
}
