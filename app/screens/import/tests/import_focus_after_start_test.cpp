// Where the keyboard goes once « Importer » has been pressed by keys: somewhere the user can act.
#include "app/screens/import/import_view.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/import/tests/screens_fixture.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

class ImportFocusAfterStartTest : public ScreensTest {
 protected:
  ImportJob copyingJob(const QString& title) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.title = title;
    j.project = QStringLiteral("P-Forel");
    j.cardPath = QStringLiteral("/cards/") + title;
    j.mode = 2;
    j.step = ImportJob::Step::copying;
    CopyProgress p;
    p.bytesDone = 1;
    p.bytesTotal = 2;
    j.progress = p;
    return j;
  }
  static QString named(const QWidget* w) { return w ? w->objectName() : QStringLiteral("(rien)"); }
};

// Space on « Importer »: the card goes to its job, which offers nothing to press until its verdict. The keyboard goes
// to the next card when one is shown, else to « Choisir un dossier à importer… », never onto the job's progress
// bar; the first card's verdict then does not take it away from the next card.
TEST_F(ImportFocusAfterStartTest, TheKeyboardGoesToTheNextCardOrToTheChoiceOfAFolder) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  ImportView view(parts(), services_);
  view.resize(1080 - 236 - 1, 700);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

  const struct {
    const char* what;
    bool nextCard;
    const char* focused;
  } cases[] = {
      {"no other card", false, "chooseFolder"},
      {"another card waited", true, "importButton"},
  };
  QList<ImportJob> jobs;
  for (const auto& c : cases) {
    const DetectedCard first = card({file("DCIM/100CANON/C001.MP4", MediaKind::video)});
    services_.thePlan = plan(first.inspection.files);
    model().cardsModel().setCard(first);
    settle();
    auto* start = find<QPushButton>(&view, "importButton");
    ASSERT_TRUE(start && start->isVisible() && start->isEnabled()) << c.what;
    start->setFocus(Qt::TabFocusReason);
    QTest::keyClick(start, Qt::Key_Space);
    // What the import does: the card leaves the panel for its job, the next one (if any) comes on.
    ImportJob j = copyingJob(QString::fromUtf8(c.what));
    jobs.prepend(j);
    if (c.nextCard) {
      const DetectedCard next = card({file("DCIM/100CANON/C002.MP4", MediaKind::video)});
      services_.thePlan = plan(next.inspection.files);
      model().cardsModel().setCard(next);
    } else {
      model().cardsModel().setCard(std::nullopt);
    }
    model().importsModel().setJobs(jobs);
    settle();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(named(focus), QString::fromUtf8(c.focused)) << c.what;
    EXPECT_FALSE(qobject_cast<QProgressBar*>(focus)) << c.what;
    EXPECT_TRUE(focus && focus->isVisible()) << c.what;

    // The job ends: with a next card on screen the keyboard stays on it.
    jobs.first().step = ImportJob::Step::done;
    jobs.first().formatable = true;
    jobs.first().reportPath = QStringLiteral("/tmp/C001.csv");
    jobs.first().finishedAt = QDateTime::currentDateTimeUtc();
    model().importsModel().setJobs(jobs);
    settle();
    if (c.nextCard)
      EXPECT_EQ(QApplication::focusWidget(), focus) << c.what;
    else
      EXPECT_EQ(named(QApplication::focusWidget()), QStringLiteral("showReport")) << c.what;
  }
}

}  // namespace
