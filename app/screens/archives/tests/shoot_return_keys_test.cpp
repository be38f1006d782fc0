// The shoot-return sheet by keys alone when its projects are more than its list shows: wherever Tab and Shift+Tab
// take the keyboard, the control that has it is in view with the project it is for, and heard by a name, also when
// the keyboard comes into the list from the buttons under it.
#include "app/root/tests/model_fixture.h"
#include "app/screens/archives/shoot_return_sheet.h"
#include "app/screens/archives/tests/shoot_return_fixture.h"
#include "app/screens/shell/accessible_names.h"
#include "app/screens/shell/theme.h"
#include "core/events/project_sync.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace {

using vantel::test::waitUntil;

class ShootReturnKeysTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(1);
    Theme::applyToApplication();
  }
};

QString heard(QWidget* w) {
  if (!w) return QStringLiteral("<rien>");
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
  return i ? i->text(QAccessible::Name) : QString();
}

// Where `w` is cut by the list it scrolls in, or an empty text when it shows whole.
QString hiddenPart(QWidget* w, QScrollArea* list) {
  if (!w || !list->widget()->isAncestorOf(w)) return {};
  const QRect shown = list->viewport()->rect();
  const QRect at(w->mapTo(list->viewport(), QPoint(0, 0)), w->size());
  if (shown.contains(at)) return {};
  return QStringLiteral("at %1..%2 in a list showing %3..%4")
      .arg(at.top())
      .arg(at.bottom())
      .arg(shown.top())
      .arg(shown.bottom());
}

// The sheet opened by its offer on the import screen, active; null (and a failure said) if it does not come.
ShootReturnSheet* openSheet(ShootReturnImport& screen) {
  auto* open = screen.view->findChild<QPushButton*>(QStringLiteral("openShootReturn"));
  if (!open || !waitUntil([&] { return open->isVisible(); })) {
    ADD_FAILURE() << "no « Retour de tournage » offer";
    return nullptr;
  }
  QTest::mouseClick(open, Qt::LeftButton);
  ShootReturnSheet* sheet = nullptr;
  if (!waitUntil([&] { return (sheet = screen.view->findChild<ShootReturnSheet*>()) && sheet->isVisible(); })) {
    ADD_FAILURE() << "the sheet did not open";
    return nullptr;
  }
  QApplication::setActiveWindow(sheet);
  if (!QTest::qWaitForWindowActive(sheet)) ADD_FAILURE() << "the sheet is not active";
  return sheet;
}

}  // namespace

TEST_F(ShootReturnKeysTest, EveryStopOfALongListIsInViewAndNamed) {
  AccessibleNames::install();  // as the application does
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Maison", "W1", {{"P-Film/A.MOV", "film a"}});
  ShootReturnImport screen(m);
  QMap<QString, QByteArray> shot{{"P-Film/A.MOV", "film a"}, {"P-Film/B.MOV", "film b"}};
  QStringList tiles{QStringLiteral("P-Film · Prêt")};  // found at home: its tile is the stop
  for (int day = 1; day <= 7; ++day) {
    const QString project = QStringLiteral("P-Jour %1 de la traversée, plans de coupe et ambiances").arg(day);
    shot.insert(project + QStringLiteral("/C.MOV"), "clip");
    tiles << project + QStringLiteral(" · Disque de la maison : Choisir un disque…");
  }
  disk("SSD Tournage", "S1", shot);
  ShootReturnSheet* sheet = openSheet(screen);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(waitUntil([&] {
    const auto& rows = m.archivesModel().shootReturn();
    return !m.archivesModel().shootReading() && rows && rows->size() == 8 &&
           std::all_of(rows->cbegin(), rows->cend(), [](const ShootItem& r) { return r.toCopy || !r.homeUUID; });
  }));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  auto* list = sheet->findChild<QScrollArea*>();
  ASSERT_TRUE(list);
  // The fault shows only where the list scrolls.
  ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
  auto* start = sheet->findChild<QPushButton*>(QStringLiteral("shootStart"));
  ASSERT_TRUE(start && start->isEnabled());

  const struct {
    const char* what;
    Qt::Key key;
    QStringList stops;  // from « Fermer », around the sheet and into the list again
  } walks[] = {
      {"Tab", Qt::Key_Tab, QStringList{"Fermer", "Lancer le retour"} + tiles + QStringList{"Fermer"}},
      {"Shift+Tab", Qt::Key_Backtab,
       QStringList{"Fermer"} + QStringList(tiles.crbegin(), tiles.crend()) + QStringList{"Lancer le retour", "Fermer"}},
  };
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.what);
    auto* close = sheet->findChild<QPushButton*>(QStringLiteral("shootClose"));
    ASSERT_TRUE(close);
    close->setFocus(Qt::OtherFocusReason);
    // Left scrolled to the end the walk does not begin at, as the previous walk or the mouse may leave it.
    list->verticalScrollBar()->setValue(walk.key == Qt::Key_Tab ? list->verticalScrollBar()->maximum() : 0);
    QStringList stops{heard(QApplication::focusWidget())};
    QStringList unseen;
    while (stops.size() < walk.stops.size()) {
      QTest::keyClick(QApplication::focusWidget(), walk.key);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      QWidget* at = QApplication::focusWidget();
      stops << heard(at);
      EXPECT_TRUE(at && sheet->isAncestorOf(at)) << "the keyboard left the sheet at " << stops.size();
      if (const QString cut = hiddenPart(at, list); !cut.isEmpty()) unseen << heard(at) + QStringLiteral(": ") + cut;
      // A home tile reads « Disque de la maison » only: its project's name above it shows with it.
      QWidget* row = at ? at->parentWidget() : nullptr;
      while (row && row->objectName() != QStringLiteral("shootRow")) row = row->parentWidget();
      if (const QString cut = hiddenPart(row, list); !cut.isEmpty())
        unseen << QStringLiteral("the project of ") + heard(at) + QStringLiteral(": ") + cut;
    }
    EXPECT_EQ(stops.join(QStringLiteral(" | ")).toStdString(), walk.stops.join(QStringLiteral(" | ")).toStdString());
    EXPECT_TRUE(unseen.isEmpty()) << "out of view with the keyboard on it: "
                                  << unseen.join(QStringLiteral("; ")).toStdString();
  }
}

// Projects all found at home hold no control of their own: once the return has run, each one's result and verdict
// is still reached by Tab, in view and heard with its project, so that the disk is not emptied on a verdict the
// keyboard could not bring into view.
TEST_F(ShootReturnKeysTest, EachProjectsResultIsReachedByKeysOnceTheReturnHasRun) {
  AccessibleNames::install();  // as the application does
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  QMap<QString, QByteArray> home, shot;
  QStringList projects;
  for (int day = 1; day <= 8; ++day) {
    const QString project = QStringLiteral("P-Jour %1").arg(day);
    projects << project;
    home.insert(project + QStringLiteral("/A.MOV"), "plan a");
    shot.insert(project + QStringLiteral("/A.MOV"), "plan a");
    shot.insert(project + QStringLiteral("/B.MOV"), "plan b du jour " + QByteArray::number(day));
  }
  disk("Maison", "W1", home);
  ShootReturnImport screen(m);
  disk("SSD Tournage", "S1", shot);
  ShootReturnSheet* sheet = openSheet(screen);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(waitUntil([&] {
    const auto& rows = m.archivesModel().shootReturn();
    return !m.archivesModel().shootReading() && rows && rows->size() == projects.size() &&
           std::all_of(rows->cbegin(), rows->cend(), [](const ShootItem& r) { return r.found && r.toCopy; });
  }));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  auto* start = sheet->findChild<QPushButton*>(QStringLiteral("shootStart"));
  auto* close = sheet->findChild<QPushButton*>(QStringLiteral("shootClose"));
  ASSERT_TRUE(start && close);
  // On the last project, come to from « Fermer » by Shift+Tab, Enter starts the return, as the default button
  // says; the keyboard stays on that project while its tile is drawn anew through the return.
  close->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(close, Qt::Key_Backtab);
  ASSERT_TRUE(heard(QApplication::focusWidget()).startsWith(projects.last() + QStringLiteral(" · ")))
      << heard(QApplication::focusWidget()).toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto& rows = m.archivesModel().shootReturn();
        return rows && std::all_of(rows->cbegin(), rows->cend(), [](const ShootItem& r) { return r.verdict; });
      },
      60000))
      << "the return did not end";
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  auto* list = sheet->findChild<QScrollArea*>();
  ASSERT_TRUE(list);
  ASSERT_GT(list->verticalScrollBar()->maximum(), 0);  // the fault shows only where the list scrolls
  EXPECT_TRUE(heard(QApplication::focusWidget()).startsWith(projects.last() + QStringLiteral(" · ")))
      << "the keyboard left its project: " << heard(QApplication::focusWidget()).toStdString();

  // Around the sheet from « Fermer » by Tab: each project once, with its result, whole in view.
  close->setFocus(Qt::OtherFocusReason);
  list->verticalScrollBar()->setValue(0);
  QStringList reached, unseen;
  for (int press = 0; press < 2 * projects.size() + 4; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QWidget* at = QApplication::focusWidget();
    if (at == close) break;
    QWidget* row = at;
    while (row && row->objectName() != QStringLiteral("shootRow")) row = row->parentWidget();
    if (!row) continue;
    const QString name = heard(at);
    reached << name.section(QStringLiteral(" · "), 0, 0);
    EXPECT_TRUE(name.contains(QStringLiteral("fichier(s) copié(s) et vérifié(s)"))) << name.toStdString();
    if (const QString cut = hiddenPart(row, list); !cut.isEmpty()) unseen << name + QStringLiteral(": ") + cut;
  }
  EXPECT_EQ(reached.join(QStringLiteral(" | ")).toStdString(), projects.join(QStringLiteral(" | ")).toStdString());
  EXPECT_TRUE(unseen.isEmpty()) << "out of view with the keyboard on it: "
                                << unseen.join(QStringLiteral("; ")).toStdString();
}
