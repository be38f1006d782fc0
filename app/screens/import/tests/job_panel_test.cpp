#include "app/screens/import/job_panel.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/shell/tests/text_fit.h"

#include <QAccessible>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <utility>

namespace {

class JobPanelTest : public ScreensTest {
 protected:
  ImportJob job(ImportJob::Step step, int mode = 1) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.title = QStringLiteral("A001 · R5C · Léa → P-Forel");
    j.project = QStringLiteral("P-Forel");
    j.cardPath = QStringLiteral("/cards/A001");
    j.mode = mode;
    j.bytes = 3'000'000'000;
    j.step = step;
    return j;
  }
  static CopyProgress progress(qint64 done, qint64 total, double speed, std::optional<QDateTime> finishAt) {
    CopyProgress p;
    p.bytesDone = done;
    p.bytesTotal = total;
    p.bytesPerSecond = speed;
    p.finishAt = std::move(finishAt);
    return p;
  }
  static QColor colour(const QWidget* root, const QString& name) {
    return find<QLabel>(root, name)->palette().color(QPalette::WindowText);
  }
};

TEST_F(JobPanelTest, ACopyingJobShowsItsBytesSpeedBarFinishTimeAndSteps) {
  ImportJob j = job(ImportJob::Step::copying, 2);
  const QDateTime finish = QDateTime::currentDateTime().addSecs(170);
  j.progress = progress(3'000'000'000, 9'000'000'000, 250'700'000.9, finish);
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  shoot(&panel, QStringLiteral("job-copying"));

  EXPECT_EQ(text(&panel, "title"), j.title);
  // Done and total are per disk (the card is read once, written twice, verified twice): divided by mode + 1.
  EXPECT_EQ(text(&panel, "progressLine"),
            QStringLiteral("1 Go / 3 Go · 250,7 Mo/s · copie et vérification sur 2 disques"));
  EXPECT_EQ(text(&panel, "status"), QStringLiteral("fini vers ") + JobPanel::hourText(finish));
  EXPECT_EQ(text(&panel, "minutesLeft"), QStringLiteral("encore ~3 min"));
  auto* bar = find<QProgressBar>(&panel, "progressBar");
  EXPECT_TRUE(shown(bar));
  EXPECT_NEAR(double(bar->value()) / bar->maximum(), 1.0 / 3, 1e-4);
  EXPECT_EQ(text(&panel, "step1"), QStringLiteral("◐ Lecture carte"));
  EXPECT_EQ(text(&panel, "step2"), QStringLiteral("◐ Écriture Travail + Sauvegarde"));
  EXPECT_EQ(text(&panel, "step3"), QStringLiteral("○ Vérification xxHash"));
  EXPECT_EQ(text(&panel, "step4"), QStringLiteral("○ Formatable · vérifiée sur Travail et Sauvegarde"));
  EXPECT_EQ(colour(&panel, "step1"), QColor(180, 180, 187));
  EXPECT_EQ(colour(&panel, "step3"), Theme::secondary());
  auto* eject = find<QPushButton>(&panel, "eject");
  EXPECT_EQ(eject->text(), QStringLiteral("⏏ Éjecter la carte"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(eject)->text(QAccessible::Name), QStringLiteral("Éjecter la carte"));
  EXPECT_FALSE(eject->isEnabled());
  EXPECT_FALSE(shown(find(&panel, "formatHint")));
  EXPECT_FALSE(shown(find(&panel, "message")));

  // The panel follows its job in the model's list.
  j.progress = progress(6'000'000'000, 9'000'000'000, 250'000'000, finish);
  j.step = ImportJob::Step::verifying;
  model().importsModel().setJobs({j});
  EXPECT_EQ(text(&panel, "progressLine"),
            QStringLiteral("2 Go / 3 Go · 250 Mo/s · copie et vérification sur 2 disques"));
  EXPECT_EQ(text(&panel, "step3"), QStringLiteral("◐ Vérification xxHash"));
}

TEST_F(JobPanelTest, TheStepsOfARunningJobKeepEveryWordInANarrowPanel) {
  ImportJob j = job(ImportJob::Step::copying, 2);
  j.progress = progress(3'000'000'000, 9'000'000'000, 250'000'000, std::nullopt);
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  // As narrow as the job column gets in the smallest window.
  for (const int width : {460, 600}) {
    panel.setMinimumHeight(1);
    panel.resize(width, panel.hasHeightForWidth() ? panel.heightForWidth(width) : panel.sizeHint().height());
    panel.show();
    drawn();
    for (int i = 1; i <= 4; ++i) {
      auto* step = find<QLabel>(&panel, QStringLiteral("step%1").arg(i));
      const QRect on = QRect(step->mapTo(&panel, QPoint(0, 0)), step->size());
      EXPECT_GE(step->contentsRect().width(), step->fontMetrics().horizontalAdvance(step->text()))
          << "step " << i << " cut at " << width;
      EXPECT_TRUE(panel.rect().contains(on)) << "step " << i << " outside the panel at " << width;
    }
  }
}

// Beside the project panel in the smallest windows the job's column is narrow: the progress line, the finish time and
// the steps keep every word, on more lines when they must.
TEST_F(JobPanelTest, ARunningCopyShowsEveryTextWholeInTheNarrowColumn) {
  ImportJob j = job(ImportJob::Step::copying, 2);
  j.progress = progress(1'020'000'000, 18'030'000'000, 250'700'000.9, QDateTime::currentDateTime().addSecs(3000));
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  for (const int width : {420, 460, 600}) {
    panel.setMinimumHeight(1);
    panel.resize(width, panel.hasHeightForWidth() ? panel.heightForWidth(width) : panel.sizeHint().height());
    panel.show();
    drawn();
    EXPECT_TRUE(text(&panel, "progressLine").endsWith(QStringLiteral("copie et vérification sur 2 disques")));
    const QStringList cut = cutTexts(&panel);
    EXPECT_TRUE(cut.isEmpty()) << width << ":\n" << cut.join(u'\n').toStdString();
    if (qEnvironmentVariableIsSet("VANTEL_SHOTS_DIR"))
      panel.grab().save(qEnvironmentVariable("VANTEL_SHOTS_DIR") + QStringLiteral("/job-copying-%1.png").arg(width));
  }
}

// The proxy line names each clip that got no proxy and why: it takes more lines, never the width of all its words,
// which pushed the verdict and the header's disks past the window's edge.
TEST_F(JobPanelTest, AProxyLineNamingClipsTakesNoMoreWidthThanThePanelNeeds) {
  ImportJob j = job(ImportJob::Step::done, 2);
  j.formatable = true;
  j.proxyMessage = QStringLiteral("Proxys prêts dans 8-PROXY : 3");
  model().importsModel().setJobs({j});
  const int least = JobPanel(parts(), services_, j.id).minimumSizeHint().width();
  j.proxyMessage = QStringLiteral(
      "Proxys prêts dans 8-PROXY : 16, 4 en échec · A001C003_230512_R1AB.mp4 ne se lit pas en entier (4 s lues sur "
      "108 000 s) : pas de proxy. Le fichier est peut-être coupé ; vérifie-le sur la carte.");
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  EXPECT_LE(panel.minimumSizeHint().width(), least);
  panel.setMinimumHeight(1);
  panel.resize(least, panel.heightForWidth(least));
  panel.show();
  drawn();
  EXPECT_EQ(text(&panel, "proxyMessage"), *j.proxyMessage);
  auto* line = find<QLabel>(&panel, "proxyMessage");
  EXPECT_LE(line->width(), panel.width());
  EXPECT_GE(line->height(), line->heightForWidth(line->width()));
}

TEST_F(JobPanelTest, ProgressLineCountsDisksAndAnEmptyTotalDrawsNoBar) {
  ImportJob j = job(ImportJob::Step::preparing, 1);
  j.progress = progress(0, 0, 0, std::nullopt);
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  EXPECT_EQ(text(&panel, "progressLine"),
            QStringLiteral("0 octets / 0 octets · 0 octets/s · copie et vérification sur 1 disque"));
  EXPECT_FALSE(shown(find(&panel, "progressBar")));
  // No finish time yet.
  EXPECT_EQ(text(&panel, "status"), QStringLiteral("Préparation…"));
  EXPECT_FALSE(shown(find(&panel, "minutesLeft")));
}

// Before the finish can be guessed, the header says what the bar shows: bytes moving are a copy, not a preparation.
TEST_F(JobPanelTest, TheHeaderFollowsTheBarBeforeTheFinishIsKnown) {
  using S = ImportJob::Step;
  const struct {
    const char* name;
    S step;
    qint64 done;
    QString status;
  } cases[] = {
      {"waiting in the queue", S::waiting, 0, QStringLiteral("En attente")},
      {"folders being made", S::preparing, 0, QStringLiteral("Préparation…")},
      {"first bytes written", S::copying, 209'700'000, QStringLiteral("Copie en cours…")},
      {"bytes counted while the step still says preparing", S::preparing, 209'700'000,
       QStringLiteral("Copie en cours…")},
      {"copies read back", S::verifying, 500'000'000, QStringLiteral("Vérification…")},
  };
  for (const auto& c : cases) {
    ImportJob j = job(c.step, 1);
    j.progress = progress(c.done, 629'100'000, 0, std::nullopt);
    model().importsModel().setJobs({j});
    JobPanel panel(parts(), services_, j.id);
    EXPECT_EQ(text(&panel, "status"), c.status) << c.name;
  }
}

// Two cards' panels side by side have the same buttons: what a screen reader hears of each names its own card.
TEST_F(JobPanelTest, EachPanelsControlsNameItsCardToAScreenReader) {
  ImportJob copying = job(ImportJob::Step::copying, 2);
  copying.progress = progress(1000, 3000, 10, std::nullopt);
  ImportJob done = job(ImportJob::Step::done, 2);
  done.title = QStringLiteral("A002 · R5C · Léa → P-Forel");
  done.reportPath = QStringLiteral("/tmp/rapport.pdf");
  ImportJob stopped = job(ImportJob::Step::failed, 2);
  stopped.title = QStringLiteral("B001 · FX6 → P-Forel");
  stopped.message = QStringLiteral("Import arrêté : la carte a disparu.");
  model().importsModel().setJobs({copying, done, stopped});
  for (const ImportJob& j : {copying, done, stopped}) {
    JobPanel panel(parts(), services_, j.id);
    panel.show();
    settle();
    int heard = 0;
    for (QWidget* w : panel.findChildren<QWidget*>()) {
      if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      ASSERT_TRUE(a) << w->objectName().toStdString();
      EXPECT_EQ(a->text(QAccessible::Description), j.title) << w->objectName().toStdString();
      ++heard;
    }
    EXPECT_GT(heard, 0) << j.title.toStdString();
    EXPECT_EQ(panel.accessibleName(), j.title);
  }
}

TEST_F(JobPanelTest, MinutesLeftAreRoundedAndNeverBelowOne) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const struct {
    int seconds;
    int minutes;
  } cases[] = {{-300, 1}, {0, 1}, {29, 1}, {89, 1}, {90, 2}, {150, 3}, {3600, 60}};
  for (const auto& c : cases) EXPECT_EQ(JobPanel::minutesLeft(now.addSecs(c.seconds), now), c.minutes) << c.seconds;
}

// The copier verifies each file right after writing it: the steps show the writing until the last file is
// written, then the verification, and never go back (no "✓ Écriture" followed by "◐ Écriture").
TEST(ImportJobSteps, ACopyReportedFileByFileOnlyMovesForward) {
  using S = ImportJob::Step;
  using K = CopyProgress::Phase::Kind;
  const struct {
    K phase;
    bool writesDone;
    S step;
  } reports[] = {
      {K::copying, false, S::copying},   {K::verifying, false, S::copying}, {K::copying, false, S::copying},
      {K::verifying, false, S::copying}, {K::copying, true, S::copying},    {K::verifying, true, S::verifying},
      {K::copying, true, S::verifying},  {K::failed, true, S::verifying},   {K::done, true, S::verifying},
  };
  S step = S::preparing;
  for (const auto& r : reports) {
    step = ImportJob::stepOnProgress(step, r.phase, r.writesDone);
    EXPECT_EQ(step, r.step) << int(r.phase) << r.writesDone;
  }
  // A late report never moves a finished job.
  for (const S finished : {S::done, S::failed})
    EXPECT_EQ(ImportJob::stepOnProgress(finished, K::copying, false), finished);
  // From any step before the copy, a report moves the job forward to the copy.
  EXPECT_EQ(ImportJob::stepOnProgress(S::waiting, K::verifying, false), S::copying);
}

TEST_F(JobPanelTest, StepLabelsAndStatesFollowTheJobsStep) {
  using S = ImportJob::Step;
  const struct {
    S step;
    int mode;
    bool editingStation;
    QStringList texts;
    bool copyEnded = false;
    bool nothingCopied = false;
  } cases[] = {
      {S::waiting,
       1,
       false,
       {"○ En attente d'une place (1 cartes à la fois)", "○ Écriture Travail", "○ Vérification xxHash",
        "○ Formatable · une seule copie"}},
      {S::preparing,
       2,
       false,
       {"○ Lecture carte", "○ Écriture Travail + Sauvegarde", "○ Vérification xxHash",
        "○ Formatable · vérifiée sur Travail et Sauvegarde"}},
      {S::verifying,
       2,
       true,
       {"✓ Lecture carte", "✓ Écriture mon disque + ordinateur central", "◐ Vérification xxHash",
        "○ Formatable · vérifiée sur Travail et Sauvegarde"}},
      {S::done,
       1,
       true,
       {"✓ Lecture carte", "✓ Écriture Travail", "✓ Vérification xxHash", "○ Formatable · une seule copie"}},
      // A stopped import (the card pulled during a file, a disk gone) finished none of its steps.
      {S::failed,
       2,
       false,
       {"○ Lecture carte", "○ Écriture Travail + Sauvegarde", "○ Vérification xxHash",
        "○ Formatable · vérifiée sur Travail et Sauvegarde"}},
      // A copy that went to its end with a file not verified: its writing and checking were not done for all.
      {S::failed,
       2,
       false,
       {"✓ Lecture carte", "✗ Écriture Travail + Sauvegarde", "✗ Vérification xxHash",
        "○ Formatable · vérifiée sur Travail et Sauvegarde"},
       true},
      // One that went to its end without writing a single file (every name refused by the disks) checked nothing.
      {S::failed,
       2,
       false,
       {"○ Lecture carte", "✗ Écriture Travail + Sauvegarde", "○ Vérification xxHash",
        "○ Formatable · vérifiée sur Travail et Sauvegarde"},
       true,
       true},
  };
  for (const auto& c : cases) {
    ImportJob j = job(c.step, c.mode);
    j.copyEnded = c.copyEnded;
    j.nothingCopied = c.nothingCopied;
    QStringList texts;
    for (const JobPanel::Step& s : JobPanel::steps(j, 1, c.editingStation)) texts << JobPanel::stepText(s);
    EXPECT_EQ(texts, c.texts) << int(c.step);
  }
  // The verdict step is finished by the verdict alone.
  ImportJob single = job(S::done, 1);
  single.singleCopy = single.formatable = true;
  EXPECT_EQ(JobPanel::steps(single, 2, false)[3].state, 2);
  ImportJob both = job(S::done, 2);
  both.formatable = true;
  EXPECT_EQ(JobPanel::stepText(JobPanel::steps(both, 2, false)[3]),
            QStringLiteral("✓ Formatable · vérifiée sur Travail et Sauvegarde"));
  // Two disks asked, one copy judged (the two folders sit on one disk): the step does not claim the second one.
  both.singleCopy = true;
  EXPECT_EQ(JobPanel::stepText(JobPanel::steps(both, 2, false)[3]), QStringLiteral("✓ Formatable · une seule copie"));

  // In the panel: the parallel-imports setting, and an editing station of a running event writing two copies.
  model().changeSettings([](AppSettings& s) {
    s.parallelImports = 3;
    s.eventRole = StationRole::monteur;
  });
  ImportJob waiting = job(S::waiting, 2);
  model().importsModel().setJobs({waiting});
  JobPanel panel(parts(), services_, waiting.id);
  EXPECT_EQ(text(&panel, "step1"), QStringLiteral("○ En attente d'une place (3 cartes à la fois)"));
  EXPECT_EQ(text(&panel, "step2"), QStringLiteral("○ Écriture Travail + Sauvegarde"));
  model().libraryModel().setEvent(
      EventRecord{1, QStringLiteral("P-Forel"), QStringLiteral("W-1"), {}, {}, QDateTime::currentDateTimeUtc(), {}});
  EXPECT_EQ(text(&panel, "step2"), QStringLiteral("○ Écriture mon disque + ordinateur central"));
}

TEST_F(JobPanelTest, TheVerdictLineAndItsColour) {
  using S = ImportJob::Step;
  struct Case {
    const char* name;
    S step;
    int mode;
    bool card, formatable, singleCopy;
    int twins;
    QString status;
    QColor colour;
    std::optional<QString> hint;
  };
  const Case cases[] = {
      {"two disks", S::done, 2, true, true, false, 0, "Formatable · vérifiée sur Travail et Sauvegarde", Theme::green(),
       "Formatable · 2 copies vérifiées"},
      {"twins left", S::done, 2, true, true, false, 3,
       "Formatable · vérifiée sur Travail et Sauvegarde · 3 JPEG/HEIF non copiés (ton choix)", Theme::orange(),
       "Formatable · 2 copies vérifiées"},
      {"single copy", S::done, 1, true, true, true, 0, "Formatable · une seule copie", Theme::green(),
       "Formatable · une seule copie"},
      {"not formatable", S::done, 2, true, false, false, 0, "Terminé", Theme::orange(), std::nullopt},
      {"folder, formatable", S::done, 1, false, true, false, 0, "Terminé", Theme::green(), std::nullopt},
      {"folder", S::done, 1, false, false, false, 0, "Terminé", Theme::orange(), std::nullopt},
      {"stopped", S::failed, 2, true, false, false, 0, "Arrêté", Theme::red(), std::nullopt},
  };
  for (const Case& c : cases) {
    ImportJob j = job(c.step, c.mode);
    if (!c.card) j.cardPath.reset();
    j.formatable = c.formatable;
    j.singleCopy = c.singleCopy;
    j.ignoredTwins = c.twins;
    model().importsModel().setJobs({j});
    JobPanel panel(parts(), services_, j.id);
    EXPECT_EQ(text(&panel, "status"), c.status) << c.name;
    EXPECT_EQ(colour(&panel, "status"), c.colour) << c.name;
    EXPECT_EQ(shown(find(&panel, "formatHint")), c.hint.has_value()) << c.name;
    if (c.hint) {
      EXPECT_EQ(text(&panel, "formatHint"), *c.hint) << c.name;
    }
    EXPECT_FALSE(shown(find(&panel, "minutesLeft"))) << c.name;
    // Only a finished card import that has not been ejected can eject its card.
    EXPECT_EQ(find<QPushButton>(&panel, "eject")->isEnabled(), c.step == S::done && c.card) << c.name;
  }
  // Every chosen file verified but some of the card's left on it: the verdict that says not to format the card is
  // never drawn in the green that means it may be.
  ImportJob j = job(S::done, 2);
  j.message = QStringLiteral(
      "Vantel choisis copiés et vérifiés. Ne formate pas la carte : 1 fichier de la carte n'est "
      "pas encore sauvegardé (importe-le dans un autre projet ou plus tard).");
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  EXPECT_EQ(colour(&panel, "message"), Theme::orange());
  EXPECT_EQ(colour(&panel, "status"), Theme::orange());
}

// The bar of one job along its road: the accent while it copies, the verdict's green once every file is verified on
// its disks, red when it stopped; a finished copy that is not wholly formattable keeps the accent.
TEST_F(JobPanelTest, TheBarTurnsToTheVerdictsColourWhenTheCopyEnds) {
  using S = ImportJob::Step;
  ImportJob j = job(S::copying, 2);
  j.progress = progress(500, 1000, 100, std::nullopt);
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  panel.resize(700, panel.sizeHint().height());
  panel.show();
  const auto barColour = [&] {
    drawn();
    auto* bar = find<QProgressBar>(&panel, "progressBar");
    const QImage image = bar->grab().toImage();
    return QColor(image.pixel(image.width() / 4, image.height() / 2));
  };
  EXPECT_EQ(barColour(), Theme::accent()) << "copying";
  const struct {
    const char* name;
    S step;
    bool formatable;
    int twins;
    QColor colour;
  } cases[] = {
      {"verified on both disks", S::done, true, 0, Theme::greenDot()},
      {"twins left on the card", S::done, true, 3, Theme::accent()},
      {"not formatable", S::done, false, 0, Theme::accent()},
      {"stopped", S::failed, false, 0, Theme::red()},
      {"verified again", S::done, true, 0, Theme::greenDot()},
  };
  for (const auto& c : cases) {
    j.step = c.step;
    j.progress->bytesDone = 1000;
    j.formatable = c.formatable;
    j.ignoredTwins = c.twins;
    model().importsModel().setJobs({j});
    EXPECT_EQ(barColour(), c.colour) << c.name;
  }
}

// An editing station's card in a shoot: once copied it waits for the central's backup, and says which; the
// central's receipt turns the same panel green, its verdict, its hint and its last step.
TEST_F(JobPanelTest, AStationsCardWaitsForTheCentralThenTurnsGreenWithItsReceipt) {
  using S = ImportJob::Step;
  model().changeSettings([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  model().libraryModel().setEvent(
      EventRecord{1, QStringLiteral("P-Forel"), QStringLiteral("W-1"), {}, {}, QDateTime::currentDateTimeUtc(), {}});
  ImportJob j = job(S::done, 1);
  j.ingestID = 7;
  j.waitsForCentral = true;
  j.message = QStringLiteral("Copié et vérifié sur Travail. Ne formate pas : attends le vert.");
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  const QString second = QStringLiteral("Formatable · vérifiée sur ce disque et l'ordinateur central");
  EXPECT_EQ(text(&panel, "status"), QStringLiteral("Terminé"));
  EXPECT_EQ(colour(&panel, "status"), Theme::orange());
  EXPECT_EQ(text(&panel, "step4"), QStringLiteral("○ ") + second);
  EXPECT_EQ(text(&panel, "message"), *j.message);
  // It says to wait for the green: it is not green itself.
  EXPECT_EQ(colour(&panel, "message"), Theme::orange());
  EXPECT_FALSE(shown(find(&panel, "formatHint")));

  j.centralBackupProven();
  model().importsModel().setJobs({j});
  EXPECT_EQ(text(&panel, "status"), second);
  EXPECT_EQ(colour(&panel, "status"), Theme::green());
  EXPECT_EQ(text(&panel, "step4"), QStringLiteral("✓ ") + second);
  EXPECT_EQ(text(&panel, "message"),
            QStringLiteral("Copié et vérifié sur ce disque et sur la Sauvegarde de l'ordinateur central. Tu peux "
                           "formater la carte."));
  EXPECT_EQ(colour(&panel, "message"), Theme::green());
  EXPECT_EQ(text(&panel, "formatHint"), QStringLiteral("Formatable · 2 copies vérifiées"));

  // A job that did not wait for the central is not made green by it.
  ImportJob other = job(S::done, 1);
  other.message = QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : 1 fichier…");
  other.centralBackupProven();
  EXPECT_FALSE(other.formatable);
  EXPECT_FALSE(other.backedUpByCentral);
  EXPECT_EQ(other.message, QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : 1 fichier…"));
}

TEST_F(JobPanelTest, AStoppedImportShowsItsReasonFailedFilesAndARetryWhileTheCardIsAway) {
  const QString cardPath = vantel::test::makeTempDir(QStringLiteral("A002"));
  vantel::test::writeFile(cardPath + QStringLiteral("/DCIM/100CANON/IMG_0001.JPG"), "jpeg");
  ImportJob j = job(ImportJob::Step::failed, 2);
  j.cardPath = cardPath;
  j.message = QStringLiteral("Import arrêté : le disque Travail a disparu.");
  j.progress = progress(500, 1000, 10, std::nullopt);
  for (int i = 1; i <= 12; ++i)
    j.failedFiles << QStringLiteral("C%1.MP4 (sur la carte) → 2-RUSHS/C%1.MP4").arg(i, 4, 10, QLatin1Char('0'));
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  settle();  // whether the card is there is looked at off the main thread
  shoot(&panel, QStringLiteral("job-stopped"));

  EXPECT_EQ(text(&panel, "status"), QStringLiteral("Arrêté"));
  EXPECT_TRUE(find<QProgressBar>(&panel, "progressBar")->styleSheet().contains(Theme::css(Theme::red())));
  EXPECT_EQ(text(&panel, "message"), *j.message);
  EXPECT_EQ(colour(&panel, "message"), Theme::red());
  const QStringList listed = text(&panel, "failedFiles").split(QLatin1Char('\n'));
  ASSERT_EQ(listed.size(), 10);
  EXPECT_EQ(listed.first(), QStringLiteral("✗ ") + j.failedFiles.first());
  EXPECT_EQ(listed.last(), QStringLiteral("✗ ") + j.failedFiles[9]);

  // The retry brings the card back on screen, and then it is gone.
  auto* retry = find<QPushButton>(&panel, "retryCard");
  ASSERT_TRUE(shown(retry));
  retry->click();
  settle();
  ASSERT_TRUE(model().cardsModel().card().has_value());
  EXPECT_EQ(model().cardsModel().card()->volumePath, cardPath);
  EXPECT_FALSE(shown(retry));

  // Also gone while the card waits to be shown, and when the card is no longer there.
  DetectedCard waiting = *model().cardsModel().card();
  model().cardsModel().setCard(std::nullopt);
  EXPECT_TRUE(shown(retry));
  model().cardsModel().setCardsWaiting({waiting});
  EXPECT_FALSE(shown(retry));
  model().cardsModel().setCardsWaiting({});

  // Two presses before the card is read (a double click, Enter twice) bring it back once: it does not wait behind
  // itself to be shown a second time.
  model().cardsModel().setCard(std::nullopt);
  retry->click();
  retry->click();
  settle();
  ASSERT_TRUE(model().cardsModel().card().has_value());
  EXPECT_EQ(model().cardsModel().card()->volumePath, cardPath);
  EXPECT_TRUE(model().cardsModel().cardsWaiting().isEmpty());
  model().cardsModel().setCard(std::nullopt);
  QDir(cardPath).removeRecursively();
  model().importsModel().setJobs({j});
  settle();
  EXPECT_FALSE(shown(retry));
}

// « Réessayer avec cette carte » shows while there is a card to read again at its place: not once the card and its
// folder are gone, nor when only the empty folder it was mounted on is left (pressed, it would read nothing).
TEST_F(JobPanelTest, TheRetryShowsOnlyWhileTheCardsPlaceHoldsACard) {
  struct Case {
    const char* what;
    void (*leave)(const QString& cardPath);
    bool retry;
  };
  const Case cases[] = {
      {"the card still in",
       [](const QString& cardPath) {
         vantel::test::writeFile(cardPath + QStringLiteral("/DCIM/100CANON/IMG_0001.JPG"), "jpeg");
       },
       true},
      {"the card out, its mount folder left empty", [](const QString&) {}, false},
      {"the card out with its folder", [](const QString& cardPath) { QDir(cardPath).removeRecursively(); }, false},
  };
  for (const Case& c : cases) {
    const QString cardPath = vantel::test::makeTempDir(QStringLiteral("A004"));
    c.leave(cardPath);
    ImportJob j = job(ImportJob::Step::failed, 2);
    j.cardPath = cardPath;
    j.message = QStringLiteral("Import arrêté : TRAVAIL débranché ou inaccessible (disque démonté).");
    model().importsModel().setJobs({j});
    JobPanel panel(parts(), services_, j.id);
    settle();  // whether the card is there is looked at off the main thread
    EXPECT_EQ(shown(find(&panel, "retryCard")), c.retry) << c.what;
    QDir(cardPath).removeRecursively();
  }
}

// A stopped import's reason is read line by line: its lines break between words (never « la c » / « arte »), as many
// lines as breaking at spaces takes, at every width the column gets.
TEST_F(JobPanelTest, AStoppedImportsReasonBreaksBetweenWords) {
  ImportJob j = job(ImportJob::Step::failed, 2);
  j.message = QStringLiteral(
      "SAUVEGARDE est plein : la copie s'est arrêtée (plus de place sur le disque). Branche un autre disque ou libère "
      "de la place, puis réinsère la carte. Ne la formate pas.");
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  settle();
  auto* message = find<QLabel>(&panel, "message");
  ASSERT_EQ(message->text(), *j.message);
  const QMargins m = message->contentsMargins();
  const QFontMetricsF fm(message->font());
  const QStringList words = j.message->split(QLatin1Char(' '));
  int checked = 0;
  for (int width = 160; width <= 900; width += 7) {
    // The lines of the text broken at spaces only; a width where a line is all but full is left out.
    int lines = 1;
    bool nearEdge = false;
    QString line;
    for (const QString& word : words) {
      const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      const qreal advance = fm.horizontalAdvance(longer);
      nearEdge = nearEdge || std::abs(advance - width) < 3;
      if (advance > width && !line.isEmpty()) {
        ++lines;
        line = word;
      } else {
        line = longer;
      }
    }
    if (nearEdge) continue;
    ++checked;
    const int height = message->heightForWidth(width + m.left() + m.right()) - m.top() - m.bottom();
    EXPECT_EQ(std::lround(height / fm.height()), lines) << "at " << width << " px";
  }
  EXPECT_GT(checked, 50);
  panel.resize(460, panel.heightForWidth(460));
  shoot(&panel, QStringLiteral("job-stopped-reason"));
}

// After a disk came back, the retry shows the card with everything the import had: no project to choose again.
TEST_F(JobPanelTest, TheRetryBringsTheCardBackWithTheJobsChoices) {
  const QString cardPath = vantel::test::makeTempDir(QStringLiteral("A007"));
  vantel::test::writeFile(cardPath + QStringLiteral("/DCIM/100CANON/IMG_0001.JPG"), "jpeg");
  vantel::test::writeFile(cardPath + QStringLiteral("/DCIM/100CANON/IMG_0002.JPG"), "jpeg");
  ImportJob j = job(ImportJob::Step::failed, 1);
  j.cardPath = cardPath;
  j.message = QStringLiteral("Import arrêté : le disque Travail a disparu.");
  CardQueue::Entry entry;
  entry.id = j.id;
  entry.cardPath = cardPath;
  entry.project = QStringLiteral("P-Forel");
  entry.camera = QStringLiteral("R5C");
  entry.operatorName = QStringLiteral("Léa");
  entry.cardName = QStringLiteral("A007");
  entry.twoDisks = false;
  entry.rushFolder = QStringLiteral("2-RUSHS/[Date]_[Caméra]");
  entry.note = QStringLiteral("mariage, église");
  entry.selection = QStringList{QStringLiteral("DCIM/100CANON/IMG_0002.JPG")};
  entry.clockOffset = 3600;
  entry.rawOnly = true;
  j.entry = entry;
  model().importsModel().setJobs({j});
  ASSERT_TRUE(model().cardsModel().twoDisks());
  ASSERT_FALSE(model().cardsModel().selectedProject().has_value());
  JobPanel panel(parts(), services_, j.id);
  settle();

  find<QPushButton>(&panel, "retryCard")->click();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model().cardsModel().card().has_value(); }));
  const DetectedCard& shownCard = *model().cardsModel().card();
  EXPECT_EQ(shownCard.volumePath, cardPath);
  EXPECT_EQ(model().cardsModel().selectedProject(), QStringLiteral("P-Forel"));
  EXPECT_EQ(model().cardsModel().cameraName(), QStringLiteral("R5C"));
  EXPECT_EQ(model().cardsModel().cardOperator(), QStringLiteral("Léa"));
  EXPECT_EQ(model().cardsModel().cardName(), QStringLiteral("A007"));
  EXPECT_FALSE(model().cardsModel().twoDisks());
  EXPECT_EQ(model().cardsModel().shootingNote(), QStringLiteral("mariage, église"));
  EXPECT_EQ(shownCard.selection, (QSet<QString>{QStringLiteral("DCIM/100CANON/IMG_0002.JPG")}));
  EXPECT_EQ(shownCard.clockOffset, 3600);
  EXPECT_EQ(shownCard.rawOnly, true);

  // The next card plugged in at that place is a card of its own.
  model().cardsModel().setCard(std::nullopt);
  model().inspectCard(cardPath, false);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model().cardsModel().card().has_value(); }));
  EXPECT_FALSE(model().cardsModel().card()->selection.has_value());
  EXPECT_EQ(model().cardsModel().cardName(), QString());
}

// A clip that changed while it was copied: the rest of the card is copied and verified. The panel says the import is
// incomplete, its writing and checking failed and its progress line reaches the total.
TEST_F(JobPanelTest, ACopyThatEndedWithAFileNotVerifiedIsIncompleteNotStopped) {
  ImportJob j = job(ImportJob::Step::failed, 2);
  j.copyEnded = true;
  j.progress = progress(1'896'300'000, 1'896'300'000, 0, std::nullopt);
  j.message = QStringLiteral(
      "1 fichier(s) illisible(s) ou différent(s) de la carte, non vérifié(s). Ne formate pas "
      "la carte.");
  j.failedFiles = {QStringLiteral("C0001.MP4 (sur la carte) : aucune copie vérifiée")};
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  settle();
  EXPECT_EQ(text(&panel, "status"), QStringLiteral("Incomplet"));
  EXPECT_EQ(colour(&panel, "status"), Theme::red());
  EXPECT_EQ(text(&panel, "step2"), QStringLiteral("✗ Écriture Travail + Sauvegarde"));
  EXPECT_EQ(text(&panel, "step3"), QStringLiteral("✗ Vérification xxHash"));
  EXPECT_TRUE(text(&panel, "progressLine").startsWith(QStringLiteral("632,1 Mo / 632,1 Mo")))
      << text(&panel, "progressLine").toStdString();
  EXPECT_EQ(text(&panel, "failedFiles"), QStringLiteral("✗ ") + j.failedFiles[0]);
  // The same job stopped by an error is "Arrêté", its writing and checking not done.
  j.copyEnded = false;
  model().importsModel().setJobs({j});
  settle();
  EXPECT_EQ(text(&panel, "status"), QStringLiteral("Arrêté"));
  EXPECT_EQ(text(&panel, "step1"), QStringLiteral("○ Lecture carte"));
  EXPECT_EQ(text(&panel, "step2"), QStringLiteral("○ Écriture Travail + Sauvegarde"));
}

// A stopped import's card taken up again by another import of it: the retry is no longer offered there (it would
// copy the card twice at once, or bring back a card that another import answers for), and the intake refuses it.
TEST_F(JobPanelTest, NoRetryWhileAnotherImportOfTheSameCardWaitsCopiesOrCameLater) {
  const QString cardPath = vantel::test::makeTempDir(QStringLiteral("A004"));
  vantel::test::writeFile(cardPath + QStringLiteral("/DCIM/100CANON/IMG_0001.JPG"), "jpeg");
  const QString otherCard = vantel::test::makeTempDir(QStringLiteral("B001"));
  ImportJob stopped = job(ImportJob::Step::failed, 2);
  stopped.cardPath = cardPath;
  stopped.message = QStringLiteral("Import arrêté : le disque Travail a disparu.");
  struct Case {
    const char* name;
    ImportJob::Step step;
    bool sameCard;
    bool later;  // started after the stopped one
    bool retry;
  };
  for (const Case& c :
       {Case{"another card copies", ImportJob::Step::copying, false, true, true},
        Case{"the card copies again", ImportJob::Step::copying, true, true, false},
        Case{"the card waits in the queue again", ImportJob::Step::waiting, true, true, false},
        Case{"the card was imported again", ImportJob::Step::done, true, true, false},
        Case{"an earlier import of the card still verifies", ImportJob::Step::verifying, true, false, false},
        Case{"an earlier import of the card ended", ImportJob::Step::failed, true, false, true}}) {
    SCOPED_TRACE(c.name);
    ImportJob other = job(c.step, 2);
    other.cardPath = c.sameCard ? cardPath : otherCard;
    model().importsModel().setJobs(c.later ? QList<ImportJob>{other, stopped} : QList<ImportJob>{stopped, other});
    JobPanel panel(parts(), services_, stopped.id);
    settle();
    EXPECT_EQ(shown(find(&panel, "retryCard")), c.retry);

    // However it is asked for, the card copied by another import is not brought back.
    model().windowModel().setLastError(std::nullopt);
    model().intake().retryCard(stopped.id);
    settle();
    EXPECT_FALSE(model().cardsModel().card().has_value() && c.sameCard && ImportJob::isUnfinished(c.step))
        << "the card is on screen for a second copy";
    if (c.sameCard && ImportJob::isUnfinished(c.step)) {
      EXPECT_EQ(model().windowModel().lastError().value_or(QString()),
                QStringLiteral("La carte ") + QFileInfo(cardPath).fileName() +
                    QStringLiteral(" est déjà en cours d'import : attends la fin de sa copie, plus bas."));
    }
    model().cardsModel().setCard(std::nullopt);
    model().cardsModel().setCardsWaiting({});
  }
}

TEST_F(JobPanelTest, AFinishedImportWithFilesNotVerifiedEverywhereIsRedAndCanBeRetried) {
  const QString cardPath = vantel::test::makeTempDir(QStringLiteral("A003"));
  vantel::test::writeFile(cardPath + QStringLiteral("/PRIVATE/M4ROOT/CLIP/C0001.MP4"), "clip");
  ImportJob j = job(ImportJob::Step::done, 2);
  j.cardPath = cardPath;
  j.message = QStringLiteral("Ne formate pas : 1 fichier n'est pas vérifié.");
  j.failedFiles = {QStringLiteral("C0001.MP4 (sur la carte) → 2-RUSHS/C0001.MP4")};
  j.copyNotes = {QStringLiteral("C0001.MP4 non copié sur Sauvegarde (nom trop long)"),
                 QStringLiteral("Vérification sur Travail : ce disque ne laisse pas relire les copies depuis le disque "
                                "lui-même ; elles ont été relues depuis la mémoire du système.")};
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  settle();
  EXPECT_EQ(colour(&panel, "message"), Theme::red());
  EXPECT_TRUE(shown(find(&panel, "retryCard")));
  // What the copy had to say about single files and disks is shown, never left out.
  ASSERT_TRUE(shown(find(&panel, "copyNotes")));
  EXPECT_EQ(text(&panel, "copyNotes"), j.copyNotes.join(QLatin1Char('\n')));
  // A clean finish is green and offers no retry.
  j.failedFiles.clear();
  j.copyNotes.clear();
  j.message = QStringLiteral("Tout est vérifié.");
  j.formatable = true;
  model().importsModel().setJobs({j});
  EXPECT_EQ(colour(&panel, "message"), Theme::green());
  EXPECT_FALSE(shown(find(&panel, "retryCard")));
  EXPECT_FALSE(shown(find(&panel, "copyNotes")));
}

TEST_F(JobPanelTest, HandOffLinesRetryEjectAndReport) {
  ImportJob j = job(ImportJob::Step::done, 2);
  j.formatable = true;
  j.resolveMessage = QStringLiteral("Resolve en attente : ajoute la bibliothèque du projet dans Resolve.");
  j.resolveRequest = ResolvePrepRequest{};
  j.captureOneMessage = QStringLiteral("Capture One : session ouverte");
  j.captureOneOK = true;
  j.premiereMessage = QStringLiteral("XML Premiere écrit dans 1-PROJET/PREMIERE.");
  j.proxyMessage = QStringLiteral("Proxys : 3 / 12");
  j.reportPath = QStringLiteral("/disks/Travail/P-Forel/6-DOCUMENTS/LOGS INGEST/A001.csv");
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  shoot(&panel, QStringLiteral("job-done"));

  EXPECT_EQ(colour(&panel, "resolveMessage"), Theme::orange());
  EXPECT_TRUE(shown(find(&panel, "resolveHelp")));
  auto* retry = find<QPushButton>(&panel, "retryResolve");
  ASSERT_TRUE(shown(retry));
  retry->click();
  EXPECT_EQ(services_.resolveRetries, QList<QUuid>{j.id});
  EXPECT_EQ(colour(&panel, "captureOneMessage"), Theme::green());
  EXPECT_EQ(text(&panel, "premiereMessage"), *j.premiereMessage);
  EXPECT_EQ(text(&panel, "proxyMessage"), *j.proxyMessage);

  find<QPushButton>(&panel, "showReport")->click();
  EXPECT_EQ(services_.revealed, QStringList{*j.reportPath});

  auto* eject = find<QPushButton>(&panel, "eject");
  ASSERT_TRUE(eject->isEnabled());
  eject->click();
  EXPECT_EQ(services_.ejected, QList<QUuid>{j.id});

  // Resolve done; card ejected; no report.
  j.resolveOK = true;
  j.resolveMessage = QStringLiteral("Resolve : projet P-Forel prêt");
  j.captureOneOK = false;
  j.ejected = true;
  j.reportPath.reset();
  model().importsModel().setJobs({j});
  EXPECT_EQ(colour(&panel, "resolveMessage"), Theme::green());
  EXPECT_FALSE(shown(retry));
  EXPECT_FALSE(shown(find(&panel, "resolveHelp")));
  EXPECT_EQ(colour(&panel, "captureOneMessage"), Theme::orange());
  // The ejected card is a state in the step row, read as text, not a button that can no longer be pressed.
  EXPECT_FALSE(shown(eject));
  auto* ejected = find<QLabel>(&panel, "ejected");
  ASSERT_TRUE(shown(ejected));
  EXPECT_EQ(ejected->text(), QStringLiteral("Carte éjectée"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(ejected)->role(), QAccessible::StaticText);
  for (QAbstractButton* b : panel.findChildren<QAbstractButton*>())
    EXPECT_FALSE(shown(b) && b->text().contains(QStringLiteral("éjectée"))) << "a button says the card is out";
  EXPECT_FALSE(shown(find(&panel, "showReport")));

  // A failed Resolve step without a request to run again offers no retry.
  j.resolveOK = false;
  j.resolveRequest.reset();
  model().importsModel().setJobs({j});
  EXPECT_FALSE(shown(retry));
}

TEST_F(JobPanelTest, HoursAreWrittenWithoutLeadingZero) {
  const QDateTime evening(QDate(2025, 6, 14), QTime(21, 5));
  const QDateTime morning(QDate(2025, 6, 14), QTime(9, 5));
  EXPECT_EQ(JobPanel::hourText(evening), QStringLiteral("21 h 05"));
  EXPECT_EQ(JobPanel::hourText(morning), QStringLiteral("9 h 05"));
}

}  // namespace
