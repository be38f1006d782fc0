// The end-of-project sheet walked by keys alone: at each of its steps, Tab and Shift+Tab reach every control shown,
// each stop is a control on screen, and each is named for a screen reader.
#include "app/archives/archive_texts.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/archives/archive_sheet.h"
#include "app/screens/shell/theme.h"
#include "core/events/archive_queue.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QSet>
#include <QTest>

namespace {

using vantel::test::waitUntil;

// A project on a work disk and a connected archive disk are set up once, then a new sheet is
// opened for each job state. For each sheet, reachable() works out from widget properties which
// controls should take a stop, and real key presses collect the stops that focused() reports. Both
// helpers count a spin box as one control, so the two sets can be compared directly.
class ArchiveSheetKeysTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
  }
};

QWidget* focused() {
  QWidget* w = QApplication::focusWidget();
  // A spin box's own field holds the keyboard for it.
  if (w && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) return w->parentWidget();
  return w;
}

// A widget without an accessible interface gives an empty string, which fails the same check as a
// blank name.
QString name(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

QString label(QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The controls of the sheet a Tab may stop on now.
QSet<QWidget*> reachable(QWidget* sheet) {
  QSet<QWidget*> out;
  // A widget with a focus proxy hands its focus on and would never be seen as a stop itself. A
  // spin box's inner field is left out because focused() reports the spin box instead.
  for (QWidget* w : sheet->findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() && w->isEnabled() &&
        !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
      out.insert(w);
  return out;
}

TEST_F(ArchiveSheetKeysTest, EveryStepIsWalkedByTabAndEachStopIsShownAndNamed) {
  const QString project = QStringLiteral("P-Documentaire");
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk(QStringLiteral("TRAVAIL"), QStringLiteral("W1"), {{project + "/2-RUSHS/A001.MOV", "rush one"}});
  const QString archive = disk(QStringLiteral("ARCHIVE 2027"), QStringLiteral("X1"));
  settle();
  ArchiveJob done;
  done.project = project;
  done.diskName = QStringLiteral("ARCHIVE 2027");
  done.year = 2027;
  done.finished = true;
  done.ok = true;
  done.message = ArchiveTexts::complete(1, done.diskName, 2027, project);
  done.target = archive + QStringLiteral("/2027/") + project;
  // The copy keeps finished true, so only the outcome and the message differ from the successful
  // end.
  ArchiveJob failed = done;
  failed.ok = false;
  failed.message = QStringLiteral("La copie a échoué.");
  ArchiveJob running = done;
  running.finished = false;
  running.ok = false;
  running.message.reset();
  running.phase = QStringLiteral("Copie…");
  const struct {
    const char* what;
    std::optional<ArchiveJob> job;
  } steps[] = {{"the form", std::nullopt}, {"under way", running}, {"done", done}, {"failed", failed}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    m.archivesModel().setArchiveJob(s.job);
    ArchiveSheet sheet(m.settingsModel(), m.projectsModel(), m.disksModel(), m.archivesModel(),
                       ArchiveQueue::Job(project, std::nullopt, std::nullopt, "", QDateTime::currentDateTimeUtc()));
    sheet.show();
    sheet.activateWindow();
    // QApplication::focusWidget() belongs to the active window, so the walk can't start before the
    // sheet is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return s.job || (sheet.toCopy().has_value() && sheet.yearKnown());
    }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QSet<QWidget*> expected = reachable(&sheet);
    // With nothing expected, the final loop would pass without checking a control.
    ASSERT_FALSE(expected.isEmpty());
    for (Qt::KeyboardModifiers way :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
      // A new set for each direction keeps forward stops from hiding a control that Shift+Tab
      // misses.
      QSet<QWidget*> seen;
      // Four expected controls give 10 presses: two rounds and two more, wherever the focus
      // starts.
      for (int i = 0; i < 2 * expected.size() + 2; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, Qt::Key_Tab, way);
        QWidget* w = focused();
        // This one stops the test because the checks below dereference w; the others let the walk
        // go on.
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(sheet.isAncestorOf(w)) << "the keyboard left the sheet";
        EXPECT_TRUE(w->isVisible() && w->isEnabled()) << label(w).toStdString() << " takes a stop unseen";
        EXPECT_FALSE(name(w).trimmed().isEmpty()) << label(w).toStdString() << " has no name";
        seen.insert(w);
      }
      for (QWidget* w : expected)
        EXPECT_TRUE(seen.contains(w)) << label(w).toStdString() << " is never reached"
                                      << (way == Qt::ShiftModifier ? " backwards" : "");
    }
  }
}

}  // namespace
