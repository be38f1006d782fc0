// The user's road with real disks (root only): two camera cards and the work and backup disks are ext4 images
// loop-mounted under a mount root of the test's own; the application runs in this process with its window, and the
// cards are imported through the window's buttons. Screenshots of each stage go to /tmp/shots (VANTEL_SHOTS_DIR).
#include "app/import/screens/card_panel.h"
#include "app/import/screens/eject_button.h"
#include "app/import/screens/symbol_label.h"
#include "app/projects/screens/disk_choice.h"
#include "app/projects/screens/new_project_sheet.h"
#include "app/import/screens/import_view.h"
#include "app/import/screens/job_panel.h"
#include "app/import/screens/queue_panel.h"
#include "app/model/app_model.h"
#include "app/state/error_log.h"
#include "app/entry/vantel_app.h"
#include "app/import/import_controller.h"
#include "app/shell/help_bubble.h"
#include "app/shell/help_mode.h"
#include "app/shell/help_texts.h"
#include "app/shell/main_window.h"
#include "app/entry/tests/user_road_fixture.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace vantel::test;
using namespace vantel::road;

const QString kProject = QStringLiteral("P-Retour");

}  // namespace

TEST(UserRoad, TwoCardsImportedThroughTheWindowOntoTheWorkAndBackupDisks) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the cards and the disks";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);

  const QString workUUID = newUUID();
  const QString backupUUID = newUUID();
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 48);
  LoopImage backupDisk(mountRoot + QStringLiteral("/SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), backupUUID, 48);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok()) << "the disk images could not be mounted";
  std::unique_ptr<LoopImage> cardA, cardB;  // unmounted after the application has gone

  // The options the user set in an earlier run: one card copies at a time, the card stays in until ejected by hand,
  // and the PDF report, the hash lists and a Premiere file are wanted. The disks get their roles below.
  QJsonObject options;
  options[QStringLiteral("parallelImports")] = 1;
  options[QStringLiteral("ejectWhenDone")] = false;
  options[QStringLiteral("officialReport")] = true;
  options[QStringLiteral("premiereXML")] = true;
  saveOptions(options);

  auto app = std::make_unique<VantelApp>();
  CopyGate gate;  // goes before the application does
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SAUVEGARDE"));
  if (HasFatalFailure()) return;
  auto* view = qobject_cast<ImportView*>(window.rootView()->currentView());
  ASSERT_NE(view, nullptr) << "the first screen is not the Import screen";
  CardPanel* cardPanel = view->cardPanel();
  auto* importButton = cardPanel->findChild<QPushButton*>(QStringLiteral("importButton"));
  ASSERT_NE(importButton, nullptr);
  auto* diskState = view->findChild<QLabel*>(QStringLiteral("diskStateText"));
  ASSERT_NE(diskState, nullptr);

  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.work() && model.backup(); }, 60000)) << "the disks were not seen";
  // The window redraws at its next event-loop turn.
  EXPECT_TRUE(vantel::test::waitUntil([&] { return diskState->text() == QStringLiteral("Double sauvegarde prête"); }))
      << diskState->text().toStdString();
  EXPECT_FALSE(model.card().has_value());
  // The sidebar lists both disks by role, each with its eject button.
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    return window.rootView()->sidebar()->findChildren<EjectButton*>(QStringLiteral("ejectButton")).size() == 2;
  })) << "the sidebar has no eject button per disk";
  shoot(&window, QStringLiteral("no-card"));

  // A card goes in: it is read and shown in the card panel.
  CardOptions canon;
  canon.volumeName = QStringLiteral("EOS_R5");
  cardA = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/EOS_R5"), QStringLiteral("EOS_R5"));
  ASSERT_TRUE(cardA->ok());
  const FixtureCard filesA = makeCard(CardFamily::canonDcim, mountRoot, canon);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.card() && model.card()->volumePath == cardA->mountPoint(); }, 60000))
      << "the card is not shown";
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !model.card()->probing; }, 60000)) << "the card's files were not read";
  // No project yet: the user makes one from the project panel's "+ Nouveau projet", typing its name and Return.
  auto* newProject = view->findChild<QPushButton*>(QStringLiteral("newProjectButton"));
  ASSERT_NE(newProject, nullptr);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return newProject->isVisible() && newProject->isEnabled(); }, 60000));
  shoot(&window, QStringLiteral("project-none"));
  QTest::mouseClick(newProject, Qt::LeftButton);
  auto* sheet = window.findChild<NewProjectSheet*>();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return sheet->isVisible(); }));
  QTest::keyClicks(sheet->nameField(), QStringLiteral("retour"));
  EXPECT_EQ(sheet->folderLine()->text(), QStringLiteral("Dossier : ") + kProject);
  EXPECT_EQ(sheet->workChoice()->nameText(), QStringLiteral("TRAVAIL"));
  EXPECT_EQ(sheet->backupChoice()->nameText(), QStringLiteral("SAUVEGARDE"));
  EXPECT_TRUE(sheet->createButton()->isEnabled());
  sheet->grab().save(shotsDir() + QStringLiteral("/wire-new-project-sheet.png"));
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.selectedProject() == kProject; }, 60000))
      << "the new project is not chosen";
  // Its folders are on both disks, laid out as the template says.
  for (const QString& root : {workDisk.mountPoint(), backupDisk.mountPoint()})
    for (const QString& folder : {QStringLiteral("1-PROJET"), QStringLiteral("2-RUSHS"), QStringLiteral("7-PHOTOS/RENDUES")})
      EXPECT_TRUE(QFileInfo(root + u'/' + kProject + u'/' + folder).isDir()) << (root + u'/' + folder).toStdString();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.projectsModel().projects().contains(kProject); }, 60000))
      << "the new project is not listed";
  auto* label = view->findChild<SymbolLabel*>(QStringLiteral("projectLabel"));
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return label->isVisible() && label->text() == kProject; }));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return importButton->isVisible() && importButton->isEnabled(); }, 60000))
      << "the import button stays off";
  EXPECT_EQ(cardPanel->findChild<QLabel*>(QStringLiteral("title"))->text(), filesA.expectedCamera.value_or(QString()));
  shoot(&window, QStringLiteral("card"));
  auto* details = cardPanel->findChild<QAbstractButton*>(QStringLiteral("detailsToggle"));
  ASSERT_NE(details, nullptr);
  details->click();
  shoot(&window, QStringLiteral("card-details"));
  details->click();

  // The import button starts the copy; the gate holds it part way.
  model.imports().setCopyHooks(gate.hooks());
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return gate.held->load() == 1; }, 60000)) << "the copy did not start";
  ASSERT_NE(jobFor(model, QStringLiteral("EOS_R5")), nullptr);
  // Files are copied and verified one after the other: the job shows its progress in either step.
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    const ImportJob* j = jobFor(model, QStringLiteral("EOS_R5"));
    return j->progress && j->progress->bytesDone > 0 && j->running() && j->step != ImportJob::Step::preparing;
  }));

  // A second card while the first copies: it waits in the queue for the one copy slot.
  CardOptions sony;
  sony.volumeName = QStringLiteral("FX6_B");
  cardB = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/FX6_B"), QStringLiteral("FX6_B"));
  ASSERT_TRUE(cardB->ok());
  const FixtureCard filesB = makeCard(CardFamily::sonyXavc, mountRoot, sony);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.card() && model.card()->volumePath == cardB->mountPoint(); }, 60000))
      << "the second card is not shown";
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !model.card()->probing; }, 60000));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return importButton->isVisible() && importButton->isEnabled(); }, 60000));
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.queue().waiting().size() == 1; }, 60000)) << "the second card is not queued";
  ASSERT_EQ(model.jobs().size(), 2);
  QueuePanel* queuePanel = view->queuePanel();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return queuePanel->isVisibleTo(&window); }));
  EXPECT_EQ(queuePanel->findChild<QLabel*>(QStringLiteral("counts"))->text(),
            QStringLiteral("1 en copie · 1 en attente"));
  // The window redraws at its next event-loop turn.
  EXPECT_TRUE(vantel::test::waitUntil([&] { return view->jobPanels().size() == 2; }));
  shoot(&window, QStringLiteral("importing"));

  // Quitting now asks first; "Continuer la copie" keeps the application and its copy running.
  QStringList asked;
  QTimer answer;
  answer.setInterval(50);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    answer.stop();
    asked << box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral("Continuer la copie")) b->click();
    // Refused inside the quit event: whatever runs after it shows the application ran on.
    QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
  });
  answer.start();
  QTimer::singleShot(0, [] { QuitGuard::quit(); });
  QTimer never;  // only if nothing asks
  never.setSingleShot(true);
  never.callOnTimeout([] { QCoreApplication::exit(4); });
  never.start(60000);
  EXPECT_EQ(QCoreApplication::exec(), 3) << "the application quit during a copy";
  EXPECT_EQ(asked, QStringList{QStringLiteral("Une carte est en cours de copie")});
  EXPECT_TRUE(window.isVisible());
  ASSERT_NE(jobFor(model, QStringLiteral("EOS_R5")), nullptr);
  EXPECT_TRUE(jobFor(model, QStringLiteral("EOS_R5"))->running());

  // Help mode: the element under the pointer shows its help text.
  JobPanel* panelA = panelFor(view, jobFor(model, QStringLiteral("EOS_R5"))->id);
  ASSERT_NE(panelA, nullptr);
  auto* checksum = panelA->findChild<QLabel*>(QStringLiteral("step3"));
  ASSERT_NE(checksum, nullptr);
  HelpMode::setOn(true);
  QApplication::processEvents();
  QTest::mouseMove(&window, QPoint(5, 5));
  QTest::mouseMove(checksum, checksum->rect().center());
  auto* help = checksum->findChild<HelpBubble*>();
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return help->isShown(); }));
  ASSERT_NE(help->bubble(), nullptr);
  EXPECT_TRUE(help->bubble()->isVisible());
  EXPECT_EQ(help->text(), HelpTexts::text(QStringLiteral("checksum")));
  EXPECT_FALSE(help->text().isEmpty());
  shoot(&window, QStringLiteral("help"));
  QTest::mouseMove(&window, QPoint(5, 5));
  HelpMode::setOn(false);

  // Both copies run to their end, one after the other.
  *gate.open = true;
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] { return model.jobs().size() == 2 && model.jobs()[0].finished() && model.jobs()[1].finished(); }, 180000))
      << "the imports did not finish";
  shoot(&window, QStringLiteral("done"));
  for (const QString& title : {QStringLiteral("EOS_R5"), QStringLiteral("FX6_B")}) {
    const ImportJob* job = jobFor(model, title);
    ASSERT_NE(job, nullptr);
    SCOPED_TRACE(title.toStdString());
    EXPECT_EQ(job->step, ImportJob::Step::done) << job->message.value_or(QString()).toStdString();
    EXPECT_TRUE(job->formatable);
    EXPECT_TRUE(job->failedFiles.isEmpty());
    // The verdict line of its panel.
    JobPanel* panel = panelFor(view, job->id);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(job->formatLabel().has_value());
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("status"))->text(), *job->formatLabel());
    EXPECT_TRUE(job->formatLabel()->startsWith(QStringLiteral("Formatable")));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("step4"))->text(),
              QStringLiteral("✓ Formatable · vérifiée sur Travail et Sauvegarde"));
  }

  // Every clip and photo of both cards is on both disks, byte for byte.
  const QString workProject = workDisk.mountPoint() + QLatin1Char('/') + kProject;
  const QString backupProject = backupDisk.mountPoint() + QLatin1Char('/') + kProject;
  const QMultiHash<QString, QString> onWork = filesUnder(workProject), onBackup = filesUnder(backupProject);
  int media = 0;
  for (const FixtureCard* card : {&filesA, &filesB})
    for (const FixtureFile& f : card->files) {
      if (f.kind != MediaKind::video && f.kind != MediaKind::photo) continue;
      ++media;
      const QString name = QFileInfo(f.relativePath).fileName();
      const QByteArray original = readFile(card->path(f.relativePath));
      for (const auto* disk : {&onWork, &onBackup}) {
        const QStringList copies = disk->values(name);
        EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [&](const QString& c) { return readFile(c) == original; }))
            << name.toStdString() << (disk == &onWork ? " not copied to the work disk" : " not copied to the backup");
      }
    }
  EXPECT_GE(media, 6);

  // The reports: CSV and PDF in the logs folder and the hash lists, on both disks; the Premiere file on the work disk.
  for (const QString& project : {workProject, backupProject}) {
    SCOPED_TRACE(project.toStdString());
    const QString logs = project + QStringLiteral("/6-DOCUMENTS/LOGS INGEST");
    EXPECT_EQ(namesIn(logs, QStringLiteral("*.csv")).size(), 2);
    EXPECT_EQ(namesIn(logs, QStringLiteral("*.pdf")).size(), 2);
    EXPECT_GE(namesIn(project + QStringLiteral("/ascmhl"), QStringLiteral("*.mhl")).size(), 2);
    EXPECT_EQ(namesIn(project + QStringLiteral("/ascmhl"), QStringLiteral("ascmhl_chain.xml")).size(), 1);
  }
  EXPECT_EQ(namesIn(workProject + QStringLiteral("/1-PROJET/PREMIERE"), QStringLiteral("*.xml")).size(), 2);

  // "Éjecter la carte" unmounts the first card.
  const ImportJob* jobA = jobFor(model, QStringLiteral("EOS_R5"));
  auto* eject = panelFor(view, jobA->id)->findChild<QPushButton*>(QStringLiteral("eject"));
  ASSERT_NE(eject, nullptr);
  ASSERT_TRUE(eject->isEnabled());
  QTest::mouseClick(eject, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !isMounted(cardA->mountPoint()); }, 60000)) << "the card stays mounted";
  ASSERT_TRUE(vantel::test::waitUntil([&] { return jobFor(model, QStringLiteral("EOS_R5"))->ejected; }, 60000));
  // The panel redraws at its next turn.
  EXPECT_TRUE(vantel::test::waitUntil([&] { return eject->text() == QStringLiteral("Carte éjectée"); }))
      << eject->text().toStdString();
  EXPECT_TRUE(isMounted(cardB->mountPoint()));

  EXPECT_EQ(model.lastError(), std::nullopt) << model.lastError().value_or(QString()).toStdString();
  app.reset();
  EXPECT_EQ(readFile(ErrorLog::path()), QByteArray());
}
