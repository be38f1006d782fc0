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

}  // namespace

TEST_F(ShootReturnKeysTest, EveryStopOfALongListIsInViewAndNamed) {
  AccessibleNames::install();  // as the application does
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Maison", "W1", {{"P-Film/A.MOV", "film a"}});
  ShootReturnImport screen(m);
  QMap<QString, QByteArray> shot{{"P-Film/A.MOV", "film a"}, {"P-Film/B.MOV", "film b"}};
  QStringList tiles;
  for (int day = 1; day <= 7; ++day) {
    const QString project = QStringLiteral("P-Jour %1 de la traversée, plans de coupe et ambiances").arg(day);
    shot.insert(project + QStringLiteral("/C.MOV"), "clip");
    tiles << project + QStringLiteral(" · Disque de la maison : Choisir un disque…");
  }
  disk("SSD Tournage", "S1", shot);
  auto* open = screen.view->findChild<QPushButton*>(QStringLiteral("openShootReturn"));
  ASSERT_TRUE(open);
  ASSERT_TRUE(waitUntil([&] { return open->isVisible(); }));
  QTest::mouseClick(open, Qt::LeftButton);
  ShootReturnSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = screen.view->findChild<ShootReturnSheet*>()) && sheet->isVisible(); }));
  QApplication::setActiveWindow(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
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
