// The steps of an import that failed: none of them is ticked unless it was done for every file.
#include "app/screens/import/job_panel.h"
#include "app/screens/import/tests/screens_fixture.h"

namespace {

class JobPanelFailedStepsTest : public ScreensTest {
 protected:
  ImportJob failedJob() {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.title = QStringLiteral("EOS_R5 · CAM → P-Forel");
    j.project = QStringLiteral("P-Forel");
    j.cardPath = QStringLiteral("/cards/EOS_R5");
    j.mode = 2;
    j.bytes = 63'000'000;
    j.step = ImportJob::Step::failed;
    j.message = QStringLiteral(
        "2 fichier(s) illisible(s) ou différent(s) de la carte, non vérifié(s). Ne formate pas "
        "la carte.");
    return j;
  }
  // The four steps as the panel shows them, with whether each is drawn in red.
  QStringList shownSteps(const ImportJob& j) {
    model().importsModel().setJobs({j});
    JobPanel panel(parts(), services_, j.id);
    settle();
    QStringList out;
    for (int i = 1; i <= 4; ++i) {
      const QString name = QStringLiteral("step%1").arg(i);
      const bool red = find<QLabel>(&panel, name)->palette().color(QPalette::WindowText) == Theme::red();
      out << text(&panel, name) + (red ? QStringLiteral(" [rouge]") : QString());
    }
    return out;
  }
};

const QString verdictStep = QStringLiteral("○ Formatable · vérifiée sur Travail et Sauvegarde");

// A copy that went through the whole card with files left unverified (a clip that changed, a disk that refused one):
// its writing and checking are not done, and say so in red; the card was read.
TEST_F(JobPanelFailedStepsTest, AnIncompleteCopyTicksNeitherItsWritingNorItsCheck) {
  ImportJob j = failedJob();
  j.copyEnded = true;
  j.failedFiles = {QStringLiteral("MVI_0004.MP4 (sur la carte) : aucune copie vérifiée")};
  EXPECT_EQ(shownSteps(j),
            (QStringList{QStringLiteral("✓ Lecture carte"), QStringLiteral("✗ Écriture Travail + Sauvegarde [rouge]"),
                         QStringLiteral("✗ Vérification xxHash [rouge]"), verdictStep}));
  // Not one file written anywhere: the writing failed, nothing was there to check.
  j.nothingCopied = true;
  EXPECT_EQ(shownSteps(j),
            (QStringList{QStringLiteral("○ Lecture carte"), QStringLiteral("✗ Écriture Travail + Sauvegarde [rouge]"),
                         QStringLiteral("○ Vérification xxHash"), verdictStep}));
}

// A stopped import (the card pulled, a disk gone or full): the step it was at failed, the steps before it are done,
// the later ones never began. A card with files or folders that could not be read was not read.
TEST_F(JobPanelFailedStepsTest, AStopFailsTheStepItWasAtAndBeginsNoLaterOne) {
  using S = ImportJob::Step;
  const struct {
    const char* what;
    S stoppedAt;
    bool copyEnded, cardUnread;
    QStringList steps;
  } cases[] = {
      {"stopped before its first byte",
       S::preparing,
       false,
       false,
       {"○ Lecture carte", "○ Écriture Travail + Sauvegarde", "○ Vérification xxHash"}},
      {"stopped while copying",
       S::copying,
       false,
       false,
       {"✗ Lecture carte [rouge]", "✗ Écriture Travail + Sauvegarde [rouge]", "○ Vérification xxHash"}},
      {"stopped while checking",
       S::verifying,
       false,
       false,
       {"✓ Lecture carte", "✓ Écriture Travail + Sauvegarde", "✗ Vérification xxHash [rouge]"}},
      {"went to its end with card files unread",
       S::verifying,
       true,
       true,
       {"✗ Lecture carte [rouge]", "✗ Écriture Travail + Sauvegarde [rouge]", "✗ Vérification xxHash [rouge]"}},
  };
  for (const auto& c : cases) {
    ImportJob j = failedJob();
    j.stoppedAt = c.stoppedAt;
    j.copyEnded = c.copyEnded;
    j.cardUnread = c.cardUnread;
    EXPECT_EQ(shownSteps(j), c.steps + QStringList{verdictStep}) << c.what;
  }
  // Every file verified, but a folder of the card could not be read: the card was not read whole.
  ImportJob done = failedJob();
  done.step = S::done;
  done.copyEnded = true;
  done.cardUnread = true;
  EXPECT_EQ(shownSteps(done).first(), QStringLiteral("✗ Lecture carte [rouge]"));
}

}  // namespace
