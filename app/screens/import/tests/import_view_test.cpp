#include "app/screens/import/card_panel.h"
#include "tests/support/test_support.h"
#include "app/screens/import/card_picker.h"
#include "app/screens/import/card_views.h"
#include "app/import/card_intake_controller.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/import/queue_panel.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/root/app_import_services.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

class ImportViewTest : public ScreensTest {
 protected:
  ImportJob job(const QString& title, ImportJob::Step step) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.title = title;
    j.project = QStringLiteral("P-Forel");
    j.cardPath = QStringLiteral("/cards/") + title;
    j.mode = 2;
    j.bytes = 6'000'000'000;
    j.step = step;
    return j;
  }
  // The whole page, not only what the scroll area shows.
  static void shootPage(ImportView& view, const QString& name) {
    QWidget* page = view.widget();
    page->resize(view.viewport()->width(), page->heightForWidth(view.viewport()->width()));
    const QString shots = vantel::test::screenshotsFolder(QStringLiteral("shots"));
    QDir().mkpath(shots);
    page->grab().save(shots + u'/' + name + QStringLiteral(".png"));
  }
  static void layOut(ImportView& view, int width) {
    view.resize(width, 900);
    view.show();
    settle();
  }
  static QString capsuleText(const ImportView& view) { return text(&view, "diskStateText"); }
  static QColor capsuleColour(const ImportView& view) {
    return find<QLabel>(&view, "diskStateText")->palette().color(QPalette::WindowText);
  }
  static QWidget* projectPanelView() {
    auto* w = new QLabel(QStringLiteral("Projet"));
    w->setObjectName(QStringLiteral("projectPanelView"));
    w->setMinimumHeight(200);
    return w;
  }
};

TEST_F(ImportViewTest, TheDiskStateSaysWhetherTheDestinationsAreReady) {
  const struct {
    bool work, backup, twoDisks, ready;
    QString text;
  } cases[] = {
      {false, false, true, false, "Aucun disque de travail branché"},
      {false, true, false, false, "Aucun disque de travail branché"},
      {true, false, true, false, "Aucun disque de Sauvegarde branché"},
      {true, false, false, true, "Une seule copie (Travail)"},
      {true, true, false, true, "Une seule copie (Travail)"},
      {true, true, true, true, "Double sauvegarde prête"},
  };
  for (const auto& c : cases) {
    const ImportView::DiskState s = ImportView::diskState(c.work, c.backup, c.twoDisks);
    EXPECT_EQ(s.ready, c.ready) << c.text.toStdString();
    EXPECT_EQ(s.text, c.text);
  }

  // On screen, from the disks mounted and the choice of disks.
  ImportView view(parts(), services_);
  EXPECT_EQ(capsuleText(view), QStringLiteral("Aucun disque de travail branché"));
  EXPECT_EQ(capsuleColour(view), Theme::orange());
  mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  EXPECT_EQ(capsuleText(view), QStringLiteral("Aucun disque de travail branché"));
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  EXPECT_EQ(capsuleText(view), QStringLiteral("Double sauvegarde prête"));
  EXPECT_EQ(capsuleColour(view), Theme::green());
  model().cardsModel().setTwoDisks(false);
  EXPECT_EQ(capsuleText(view), QStringLiteral("Une seule copie (Travail)"));
  model().cardsModel().setTwoDisks(true);
  unmountDisk(QStringLiteral("Sauvegarde"));
  EXPECT_EQ(capsuleText(view), QStringLiteral("Aucun disque de Sauvegarde branché"));
  EXPECT_EQ(capsuleColour(view), Theme::orange());
}

// Plugged-in disks are not ready when the shown card cannot go to them: the capsule says what the card panel's
// blockers say, not "Double sauvegarde prête".
TEST_F(ImportViewTest, TheDiskStateTellsWhatStandsInTheWayOfTheShownCard) {
  const struct {
    DestinationProblem problem;
    const char* text;
  } cases[] = {
      {DestinationProblem::notEnoughSpace(6'300'000'000, 2'000'000'000, QStringLiteral("Sauvegarde")),
       "Pas assez de place sur Sauvegarde"},
      {DestinationProblem::notWritable(QStringLiteral("Sauvegarde")), "Impossible d'écrire sur Sauvegarde"},
      {DestinationProblem::inICloud(QStringLiteral("/media/moi/Drive")), "Dossier synchronisé : choisis un SSD"},
      {DestinationProblem::missing(QStringLiteral("/media/moi/Sauvegarde")), "Dossier des projets introuvable"},
  };
  for (const auto& c : cases)
    for (const bool two : {true, false}) {
      const ImportView::DiskState s = ImportView::diskState(true, true, two, {c.problem});
      EXPECT_FALSE(s.ready) << c.text;
      EXPECT_EQ(s.text, QString::fromUtf8(c.text));
    }
  // A missing disk is said first.
  EXPECT_EQ(ImportView::diskState(false, true, true, {cases[0].problem}).text,
            QStringLiteral("Aucun disque de travail branché"));
  // Two copies on one disk are no double backup; with one disk chosen the warning does not apply.
  const QStringList oneDisk{
      QStringLiteral("Travail et Sauvegarde sont sur le même disque : s'il lâche, les deux "
                     "copies sont perdues. L'import se fait quand même.")};
  EXPECT_EQ(ImportView::diskState(true, true, true, {}, oneDisk).text,
            QStringLiteral("Travail et Sauvegarde sont sur le même disque"));
  EXPECT_FALSE(ImportView::diskState(true, true, true, {}, oneDisk).ready);
  EXPECT_EQ(ImportView::diskState(true, true, false, {}, oneDisk).text, QStringLiteral("Une seule copie (Travail)"));
  EXPECT_EQ(ImportView::diskState(true, true, true, {cases[1].problem}, oneDisk).text,
            QStringLiteral("Impossible d'écrire sur Sauvegarde"));

  // On screen, from the disks as the application measures them: a backup disk too small for the card.
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  const QString backupRoot = volumeFolder(QStringLiteral("Sauvegarde"), false);
  mount(backupRoot, QStringLiteral("B-1"), 4'000'000'000);  // 2 GB free
  model().changeSettings([](AppSettings& s) { s.backupDisks.append({QStringLiteral("B-1"), QString()}); });
  // The disk problems are the application's own, from its last review of the shown card.
  AppImportServices application(model());
  services_.theDiskProblems = [&](const IngestPlan& p) {
    application.plan(*model().cardsModel().card());
    return application.diskProblems(p);
  };
  QObject::connect(&application, &ImportScreenServices::changed, &services_, &ImportScreenServices::changed);
  ImportView view(parts(), services_);
  EXPECT_EQ(capsuleText(view), QStringLiteral("Double sauvegarde prête"));
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  const DetectedCard c = card({file("DCIM/100CANON/A001C001.MP4", MediaKind::video, 2'100'000'000)});
  services_.thePlan = plan(c.inspection.files);
  model().cardsModel().setCard(c);
  settle();
  EXPECT_EQ(capsuleText(view), QStringLiteral("Pas assez de place sur Sauvegarde"));
  EXPECT_EQ(capsuleColour(view), Theme::orange());
  model().cardsModel().setTwoDisks(false);
  settle();
  EXPECT_EQ(capsuleText(view), QStringLiteral("Une seule copie (Travail)"));
  EXPECT_EQ(capsuleColour(view), Theme::green());

  // The backup disk gave up and its folder went: still plugged in, still not ready once the disks are looked at
  // again, a moment later.
  model().cardsModel().setTwoDisks(true);
  services_.thePlan = plan({file("DCIM/100CANON/A001C001.MP4", MediaKind::video, 1'000'000)});
  model().cardsModel().setCard(card({file("DCIM/100CANON/A001C001.MP4", MediaKind::video, 1'000'000)}));
  settle();
  EXPECT_EQ(capsuleText(view), QStringLiteral("Double sauvegarde prête"));
  ASSERT_TRUE(QDir(backupRoot).removeRecursively());
  QDateTime later = QDateTime::currentDateTimeUtc().addSecs(CardIntakeController::savedFresh.count());
  model().intake().setClock([later] { return later; });
  emit services_.changed();
  settle();
  EXPECT_EQ(capsuleText(view), QStringLiteral("Dossier des projets introuvable"));
  EXPECT_EQ(capsuleColour(view), Theme::orange());
}
TEST_F(ImportViewTest, TheShootReturnOfferAndItsSheet) {
  int sheets = 0;
  services_.views.shootReturnSheet = [&sheets](QWidget* parent) {
    ++sheets;
    auto* d = new QDialog(parent);
    d->setObjectName(QStringLiteral("shootReturnSheet"));
    return d;
  };
  ImportView view(parts(), services_);
  auto* offer = find(&view, "shootOffer");
  EXPECT_FALSE(shown(offer));
  services_.offer = VolumeIdentity{QStringLiteral("S-1"), QStringLiteral("SSD Tournage"), true, QStringLiteral("/x")};
  emit services_.changed();
  ASSERT_TRUE(shown(offer));
  QStringList texts;
  for (QLabel* l : offer->findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts << l->text();
  EXPECT_EQ(texts, QStringList{"SSD Tournage contient des projets P- : ramène-les à la maison ?"});

  // "Retour de tournage…" opens the sheet and hides the offer while it is open.
  button(&view, QStringLiteral("Retour de tournage…"))->click();
  EXPECT_FALSE(shown(offer));
  EXPECT_EQ(sheets, 1);
  auto* sheet = view.findChild<QDialog*>(QStringLiteral("shootReturnSheet"));
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->isVisible());
  // Closed while the shoot return runs: the model refuses and the sheet stays.
  services_.shootReturnRunning = true;
  sheet->reject();
  EXPECT_TRUE(services_.sheetOpen);
  EXPECT_TRUE(sheet->isVisible());
  // Once it is over, closing clears the offer too.
  services_.shootReturnRunning = false;
  sheet->reject();
  drawn();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(services_.sheetOpen);
  EXPECT_FALSE(view.findChild<QDialog*>(QStringLiteral("shootReturnSheet")));
  EXPECT_FALSE(shown(offer));

  // "Plus tard" hides the offer until a disk is offered again.
  services_.offer = VolumeIdentity{QStringLiteral("S-1"), QStringLiteral("SSD Tournage"), true, QStringLiteral("/x")};
  emit services_.changed();
  ASSERT_TRUE(shown(offer));
  button(&view, QStringLiteral("Plus tard"))->click();
  EXPECT_FALSE(shown(offer));
  EXPECT_EQ(sheets, 1);
}

TEST_F(ImportViewTest, TheProjectPanelStandsBesideTheCardPanelOrAboveItWhenNarrow) {
  services_.views.projectPanel = [] { return projectPanelView(); };
  ImportView view(parts(), services_);
  layOut(view, 1100);
  EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("projectPanelView")));

  model().cardsModel().setCard(card({file("C1.MP4", MediaKind::video)}));
  settle();
  auto* project = find(&view, "projectPanelView");
  ASSERT_TRUE(shown(project));
  CardPanel* cardPanel = view.cardPanel();
  const QPoint p = project->mapTo(view.widget(), QPoint());
  const QPoint c = cardPanel->mapTo(view.widget(), QPoint());
  EXPECT_EQ(project->width(), 300);
  EXPECT_GT(p.x(), c.x() + cardPanel->width());
  EXPECT_EQ(p.y(), c.y());
  EXPECT_GE(cardPanel->width(), 560);

  // Too narrow for both: the project panel goes above.
  layOut(view, 860);
  const QPoint p2 = project->mapTo(view.widget(), QPoint());
  const QPoint c2 = cardPanel->mapTo(view.widget(), QPoint());
  EXPECT_EQ(p2.x(), c2.x());
  EXPECT_LT(p2.y() + project->height(), c2.y());
  // And back beside it.
  layOut(view, 1100);
  EXPECT_GT(project->mapTo(view.widget(), QPoint()).x(), cardPanel->mapTo(view.widget(), QPoint()).x());

  // Without a card the project panel is not shown at all.
  model().cardsModel().setCard(std::nullopt);
  settle();
  EXPECT_FALSE(shown(project));
}

TEST_F(ImportViewTest, OneJobPanelPerJobNewestFirst) {
  ImportView view(parts(), services_);
  drawn();
  EXPECT_TRUE(view.jobPanels().isEmpty());
  EXPECT_FALSE(shown(find(&view, "jobs")));

  const ImportJob a = job(QStringLiteral("A001"), ImportJob::Step::done);
  const ImportJob b = job(QStringLiteral("A002"), ImportJob::Step::copying);
  model().importsModel().setJobs({b, a});
  auto titles = [&] {
    QStringList t;
    drawn();
    for (JobPanel* p : view.jobPanels()) t << text(p, "title");
    return t;
  };
  EXPECT_EQ(titles(), (QStringList{"A002", "A001"}));
  drawn();
  JobPanel* first = view.jobPanels()[1];

  // A new job comes in front; the panels already there stay as they are.
  const ImportJob c = job(QStringLiteral("A003"), ImportJob::Step::waiting);
  model().importsModel().setJobs({c, b, a});
  EXPECT_EQ(titles(), (QStringList{"A003", "A002", "A001"}));
  drawn();
  EXPECT_EQ(view.jobPanels()[2], first);

  // A job taken off the queue leaves the screen.
  model().importsModel().setJobs({b, a});
  EXPECT_EQ(titles(), (QStringList{"A002", "A001"}));
  model().importsModel().setJobs({});
  drawn();
  EXPECT_TRUE(view.jobPanels().isEmpty());
  EXPECT_FALSE(shown(find(&view, "jobs")));
}

// The main window at its minimum size leaves the import screen 1080 − 236 − 1 points: every text of a running job
// and of the card picker is read whole there.
TEST_F(ImportViewTest, NothingIsCutInTheSmallestWindow) {
  lendCardViews(services_.views, parts(), services_, model().thumbnailsModel().cardStore());
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  QList<CardFile> files;
  for (int i = 1; i <= 4; ++i) files << file(QStringLiteral("DCIM/100CANON/A00%1.MP4").arg(i), MediaKind::video);
  model().cardsModel().setCard(card(files));
  ImportJob running = job(QStringLiteral("A001 · R5C → P-Forel"), ImportJob::Step::copying);
  CopyProgress progress;
  progress.bytesDone = 1'000'000'000;
  progress.bytesTotal = 6'000'000'000;
  running.progress = progress;
  model().importsModel().setJobs({running});
  ImportView view(parts(), services_);
  layOut(view, 1080 - 236 - 1);
  auto* choose = find<QAbstractButton>(&view, "chooseClips");
  ASSERT_TRUE(choose);
  choose->click();
  settle();
  drawn();
  QStringList names = {"step1", "step2", "step3", "step4", "pickHint", "pickCount"};
  for (const QString& name : names) {
    auto* l = find<QLabel>(&view, name);
    ASSERT_TRUE(l && shown(l)) << name.toStdString();
    const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, l->contentsRect().width(), 100000),
                                                     l->wordWrap() ? int(Qt::TextWordWrap) : 0, l->text());
    EXPECT_GE(l->contentsRect().width(), need.width()) << name.toStdString() << " is cut: " << l->text().toStdString();
    EXPECT_GE(l->contentsRect().height(), need.height()) << name.toStdString() << " is cut";
    const QRect on(l->mapTo(view.widget(), QPoint(0, 0)), l->size());
    EXPECT_LE(on.right(), view.viewport()->width()) << name.toStdString() << " runs off the screen";
  }
  shootPage(view, QStringLiteral("import-smallest-window"));
}

// With a card in and a copy running, every text of the page shows whole at the window's smallest, middle and large
// sizes: the copy's progress line, the card's panel and the choices around it.
TEST_F(ImportViewTest, EveryTextShowsWholeWithACardAtEveryWindowSize) {
  lendCardViews(services_.views, parts(), services_, model().thumbnailsModel().cardStore());
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  QList<CardFile> files;
  for (int i = 1; i <= 4; ++i) files << file(QStringLiteral("DCIM/100CANON/A00%1.MP4").arg(i), MediaKind::video);
  model().cardsModel().setCard(card(files));
  ImportJob running = job(QStringLiteral("A001 · R5C → P-Forel"), ImportJob::Step::copying);
  CopyProgress progress;
  progress.bytesDone = 1'000'000'000;
  progress.bytesTotal = 6'000'000'000;
  progress.bytesPerSecond = 250'700'000;
  progress.finishAt = QDateTime::currentDateTime().addSecs(600);
  running.progress = progress;
  model().importsModel().setJobs({running});
  for (const QSize window : {QSize(1080, 620), QSize(1200, 700), QSize(1600, 900)}) {
    const std::string size = std::to_string(window.width()) + "x" + std::to_string(window.height());
    ImportView view(parts(), services_);
    view.resize(window - QSize(237, 0));
    view.show();
    settle();
    drawn();
    EXPECT_TRUE(text(&view, "progressLine").endsWith(QStringLiteral("copie et vérification sur 2 disques")));
    const QStringList cut = cutTexts(&view);
    EXPECT_TRUE(cut.isEmpty()) << size << ":\n" << cut.join(u'\n').toStdString();
    shootPage(view, QStringLiteral("import-card-") + QString::fromStdString(size));
  }
}

// A card file named with no space and wider than the screen, that a disk refused: its lines wrap inside the job's
// panel, whole, and the page keeps the window's width with every job's verdict and button in view.
TEST_F(ImportViewTest, AFileNameWiderThanTheScreenWrapsInsideItsJob) {
  const QString name = QString(130, QChar(0xE9)) + QStringLiteral(".JPG");
  ImportJob incomplete = job(QStringLiteral("A001 · R5C → P-Forel"), ImportJob::Step::failed);
  incomplete.copyEnded = true;
  incomplete.message = QStringLiteral("Ne formate pas cette carte : un fichier n'est copié nulle part.");
  incomplete.failedFiles = {name + QStringLiteral(" (sur la carte) : aucune copie vérifiée")};
  incomplete.copyNotes = {QStringLiteral("DCIM/100CANON/") + name +
                          QStringLiteral(" : nom refusé par ce disque (nom trop long)")};
  // The card pulled during that file: the stop's reason names it.
  ImportJob stopped = job(QStringLiteral("A003 · R5C → P-Forel"), ImportJob::Step::failed);
  stopped.message = QStringLiteral("Import arrêté : Impossible de lire /media/EOS_DIGITAL/DCIM/100CANON/") + name +
                    QStringLiteral(" sur la carte (Input/output error). Rebranche la carte et relance.");
  ImportJob done = job(QStringLiteral("A002 · FX3 → P-Forel"), ImportJob::Step::done);
  done.formatable = true;
  model().importsModel().setJobs({stopped, incomplete, done});
  for (const int width : {1080 - 237, 1200 - 237}) {
    ImportView view(parts(), services_);
    layOut(view, width);
    drawn();
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible()) << width;
    EXPECT_LE(view.widget()->width(), view.viewport()->width()) << width;
    const auto inView = [&](const QWidget* w) {
      const QRect on(w->mapTo(view.widget(), QPoint(0, 0)), w->size());
      return shown(w) && on.left() >= 0 && on.right() <= view.viewport()->width();
    };
    int longLines = 0;
    for (JobPanel* panel : view.jobPanels()) {
      const std::string title = std::to_string(width) + " " + text(panel, "title").toStdString();
      EXPECT_TRUE(inView(find(panel, "status"))) << title;
      EXPECT_TRUE(inView(find(panel, "eject"))) << title;
      // Every line that names the file whole, in as many lines as it takes.
      for (const char* lineName : {"message", "failedFiles", "copyNotes"}) {
        auto* l = find<QLabel>(panel, lineName);
        if (!l || !l->text().contains(name)) continue;
        ++longLines;
        EXPECT_TRUE(inView(l)) << title << " " << lineName;
        EXPECT_GE(l->height(), 2 * l->fontMetrics().height()) << title << " " << lineName;
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << title << " " << lineName;
      }
    }
    EXPECT_EQ(longLines, 3);
    shootPage(view, QStringLiteral("import-long-name-") + QString::number(width));
  }
}

TEST_F(ImportViewTest, TwentyThousandQueuedCardsShowAtOnce) {
  constexpr int kCards = 20000;
  QList<ImportJob> jobs;
  jobs.reserve(kCards + 1);
  for (int i = kCards; i >= 1; --i)  // newest first
    jobs << job(QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')), ImportJob::Step::waiting);
  const ImportJob copying = job(QStringLiteral("B001"), ImportJob::Step::copying);
  jobs << copying;
  model().importsModel().setJobs(jobs);
  for (int i = int(jobs.size()) - 2; i >= 0; --i) model().importsModel().queue().add(jobs[i].id, std::nullopt);
  double start = processCpuMs();
  ImportView view(parts(), services_);
  layOut(view, 1100);
  const double took = processCpuMs() - start;
  EXPECT_LT(took, 2000 * kSanitizerSlowdown) << "the screen took " << took << " ms of CPU";
  EXPECT_EQ(text(view.queuePanel(), "counts"), QStringLiteral("1 en copie · 20000 en attente"));
  // The running job has its panel; the waiting ones, listed in the queue, only the first few.
  const QList<JobPanel*> panels = view.jobPanels();
  EXPECT_EQ(panels.size(), ImportView::waitingPanels + 1);
  ASSERT_FALSE(panels.isEmpty());
  EXPECT_EQ(text(panels.last(), "title"), QStringLiteral("B001"));
  // A card whose turn comes gets its panel.
  start = processCpuMs();
  jobs[kCards - 1].step = ImportJob::Step::preparing;
  model().importsModel().setJobs(jobs);
  drawn();
  EXPECT_EQ(view.jobPanels().size(), ImportView::waitingPanels + 2);
  EXPECT_LT(processCpuMs() - start, 2000 * kSanitizerSlowdown);
}

// A card of 50,000 clips in one folder, on the whole screen with its real views: the window answers all along.
TEST_F(ImportViewTest, ACardOfFiftyThousandClipsNeverHoldsTheScreen) {
  // The application's own services: the plan, the review and the picker's list are made as in use.
  AppImportServices application(model());
  lendCardViews(application.views, parts(), application, model().thumbnailsModel().cardStore());
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  QList<CardFile> files;
  files.reserve(50000);
  for (int i = 1; i <= 50000; ++i)
    files << file(QStringLiteral("DCIM/100CANON/C%1.MP4").arg(i, 5, 10, QLatin1Char('0')), MediaKind::video);
  ImportView view(parts(), application);
  layOut(view, 1100);
  QElapsedTimer clock, total;
  // The longest step in the main thread's own work, and in time, less its waits for a processor. On a busy machine
  // the time also counts its waits for memory and the disk, that the other programs make longer.
  double longest = 0;
  qint64 held = 0;
  auto timed = [&](const std::function<void()>& step) {
    const double waited = vantel::test::runDelayMs();
    const double worked = threadCpuMs();
    clock.restart();
    step();
    held = std::max(held, clock.elapsed() - qint64(vantel::test::runDelayMs() - waited));
    longest = std::max(longest, threadCpuMs() - worked);
  };
  auto turnsUntil = [&](const std::function<bool()>& done) {
    total.restart();
    while (!done() && total.elapsed() < 60000)
      timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    for (int i = 0; i < 10; ++i) timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    return done();
  };
  timed([&] { model().cardsModel().setCard(card(files)); });
  CardPicker* picker = nullptr;
  ASSERT_TRUE(turnsUntil([&] {
    picker = view.findChild<CardPicker*>();
    return picker && picker->ready();
  }));
  auto* choose = picker->findChild<QAbstractButton*>(QStringLiteral("chooseClips"));
  ASSERT_TRUE(choose);
  timed([&] { QTest::mouseClick(choose, Qt::LeftButton); });
  ASSERT_TRUE(turnsUntil([&] { return model().cardsModel().card()->selection.has_value(); }));
  EXPECT_EQ(model().cardsModel().card()->selection->size(), 50000);
  EXPECT_LT(longest, 200 * kSanitizerSlowdown) << "the main thread worked " << longest << " ms at once";
  EXPECT_LT(held, 1000 * kSanitizerSlowdown) << "the main thread was held " << held << " ms at once";
}

// Two cards copy; as each gets its verdict, the keyboard's place moves to that card's panel, scrolled into view, even
// from the other card's report link where it was left.
TEST_F(ImportViewTest, TheFocusFollowsTheCardThatJustFinishedIntoView) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  services_.views.projectPanel = [] { return projectPanelView(); };
  ImportView view(parts(), services_);
  view.resize(1080 - 236 - 1, 620);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  // A third card is shown meanwhile, above the two panels.
  DetectedCard shown = card({file("DCIM/100CANON/C003.MP4", MediaKind::video)});
  services_.thePlan = plan(shown.inspection.files);
  model().cardsModel().setCard(shown);
  ImportJob a = job(QStringLiteral("A001"), ImportJob::Step::copying);
  ImportJob b = job(QStringLiteral("A002"), ImportJob::Step::copying);
  CopyProgress progress;
  progress.bytesDone = 1;
  progress.bytesTotal = 2;
  a.progress = b.progress = progress;
  model().importsModel().setJobs({b, a});
  settle();
  const auto finish = [&](ImportJob& j) {
    j.step = ImportJob::Step::done;
    j.progress->bytesDone = j.progress->bytesTotal;
    j.formatable = true;
    j.message = QStringLiteral("Formatable : chaque fichier est copié et vérifié sur Travail et Sauvegarde.");
    j.reportPath = QStringLiteral("/tmp/") + j.title + QStringLiteral(".csv");
    j.finishedAt = QDateTime::currentDateTimeUtc();
  };
  const auto panelOf = [&](const ImportJob& j) -> JobPanel* {
    for (JobPanel* p : view.jobPanels())
      if (p->jobID() == j.id) return p;
    return nullptr;
  };
  const auto inView = [&](QWidget* w) {
    const QRect on(w->mapTo(view.viewport(), QPoint(0, 0)), w->size());
    return view.viewport()->rect().contains(on);
  };

  finish(a);
  model().importsModel().setJobs({b, a});
  settle();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "nothing has the keyboard after the first verdict";
  EXPECT_TRUE(panelOf(a)->isAncestorOf(focus)) << focus->objectName().toStdString();
  EXPECT_EQ(focus->objectName(), QStringLiteral("showReport"));
  EXPECT_TRUE(inView(focus));

  finish(b);
  model().importsModel().setJobs({b, a});
  settle();
  focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(panelOf(b)->isAncestorOf(focus))
      << "the keyboard stays on " << focus->objectName().toStdString() << " of the other card";
  EXPECT_TRUE(inView(focus)) << "the finished card's panel is not scrolled into view";
  const QString shots = vantel::test::screenshotsFolder(QStringLiteral("wtB-shots"));
  QDir().mkpath(shots);
  view.grab().save(shots + QStringLiteral("/import-second-verdict.png"));

  // While the user works on the shown card, a verdict leaves the keyboard where it is.
  ImportJob c = job(QStringLiteral("A003"), ImportJob::Step::copying);
  c.progress = progress;
  model().importsModel().setJobs({c, b, a});
  settle();
  QWidget* details = find(&view, "detailsToggle");
  details->setFocus(Qt::TabFocusReason);
  finish(c);
  model().importsModel().setJobs({c, b, a});
  settle();
  EXPECT_EQ(QApplication::focusWidget(), details);
}

// Space on « Importer »: the button goes with the card it imports, and the keyboard waits on the choice of the next
// card, then goes to the job's verdict when it ends, never to a control elsewhere in the window.
TEST_F(ImportViewTest, TheKeyboardFollowsTheImportItStartsToItsVerdict) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  services_.views.projectPanel = [] { return projectPanelView(); };
  ImportView view(parts(), services_);
  view.resize(1080 - 236 - 1, 620);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  DetectedCard shown = card({file("DCIM/100CANON/C001.MP4", MediaKind::video)});
  services_.thePlan = plan(shown.inspection.files);
  model().cardsModel().setCard(shown);
  settle();
  QWidget* start = find(&view, "importButton");
  ASSERT_TRUE(start && start->isVisible() && start->isEnabled());
  start->setFocus(Qt::TabFocusReason);
  QTest::keyClick(start, Qt::Key_Space);
  ASSERT_EQ(services_.imports, 1);
  // What the import does: the card leaves the panel, its job comes.
  ImportJob j = job(QStringLiteral("C001"), ImportJob::Step::copying);
  CopyProgress progress;
  progress.bytesDone = 1;
  progress.bytesTotal = 2;
  j.progress = progress;
  model().cardsModel().setCard(std::nullopt);
  model().importsModel().setJobs({j});
  settle();
  ASSERT_EQ(view.jobPanels().size(), 1);
  JobPanel* panel = view.jobPanels()[0];
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "nothing has the keyboard once the import started";
  // The job offers nothing to press yet: the keyboard waits where the next card is brought.
  EXPECT_EQ(focus->objectName(), QStringLiteral("chooseFolder"));
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(focus);
  ASSERT_NE(heard, nullptr);
  EXPECT_FALSE(heard->text(QAccessible::Name).isEmpty());

  j.step = ImportJob::Step::done;
  j.progress->bytesDone = j.progress->bytesTotal;
  j.formatable = true;
  j.reportPath = QStringLiteral("/tmp/C001.csv");
  j.finishedAt = QDateTime::currentDateTimeUtc();
  model().importsModel().setJobs({j});
  settle();
  focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->objectName(), QStringLiteral("showReport"));
  EXPECT_TRUE(panel->isAncestorOf(focus));
}

// What a user sees along the road of one card, kept in <build>/shots.
TEST_F(ImportViewTest, ScreenshotsOfACardsRoad) {
  services_.views.projectPanel = [] { return projectPanelView(); };
  ImportView view(parts(), services_);
  layOut(view, 1100);
  shootPage(view, QStringLiteral("import-no-card"));
  EXPECT_TRUE(shown(find(&view, "emptyState")));

  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  DetectedCard c = card({file("DCIM/100CANON/A001C001.MP4", MediaKind::video, 4'000'000'000),
                         file("DCIM/100CANON/A001C002.MP4", MediaKind::video, 2'000'000'000),
                         file("DCIM/100CANON/IMG_0001.CR3", MediaKind::photo, 30'000'000),
                         file("DCIM/100CANON/IMG_0001.JPG", MediaKind::photo, 8'000'000)});
  services_.thePlan = plan(c.inspection.files);
  model().cardsModel().setCard(c);
  settle();
  shootPage(view, QStringLiteral("import-detected-card"));
  EXPECT_EQ(capsuleText(view), QStringLiteral("Double sauvegarde prête"));

  // The import runs; a second card waits for its slot.
  ImportJob running = job(QStringLiteral("EOS_DIGITAL · R5C · Léa → P-Forel"), ImportJob::Step::copying);
  CopyProgress progress;
  progress.bytesDone = 7'000'000'000;
  progress.bytesTotal = 18'000'000'000;
  progress.bytesPerSecond = 410'000'000;
  progress.finishAt = QDateTime::currentDateTime().addSecs(27);
  running.progress = progress;
  const ImportJob waiting = job(QStringLiteral("A002 · FX6 → P-Forel"), ImportJob::Step::waiting);
  model().cardsModel().setCard(std::nullopt);
  model().importsModel().setJobs({waiting, running});
  model().importsModel().queue().add(waiting.id, std::nullopt);
  services_.finish = QDateTime::currentDateTime().addSecs(600);
  settle();
  shootPage(view, QStringLiteral("import-during"));
  EXPECT_TRUE(shown(view.queuePanel()));

  // Done: the verdict.
  model().importsModel().queue().remove(waiting.id);
  running.step = ImportJob::Step::done;
  running.progress->bytesDone = running.progress->bytesTotal;
  running.formatable = true;
  running.message = QStringLiteral("Formatable : chaque fichier est copié et vérifié sur Travail et Sauvegarde.");
  running.reportPath = QStringLiteral("/Volumes/Travail/P-Forel/6-DOCUMENTS/LOGS INGEST/EOS_DIGITAL.csv");
  running.finishedAt = QDateTime::currentDateTimeUtc();
  model().importsModel().setJobs({running});
  settle();
  shootPage(view, QStringLiteral("import-after"));
  drawn();
  ASSERT_EQ(view.jobPanels().size(), 1);
  drawn();
  EXPECT_EQ(text(view.jobPanels()[0], "status"), QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde"));
  EXPECT_FALSE(shown(view.queuePanel()));
}

}  // namespace
