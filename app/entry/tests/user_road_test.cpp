// The user's road with real disks (root only): two camera cards and the work and backup disks are ext4 images
// loop-mounted under a mount root of the test's own; the application runs in this process with its window, and the
// cards are imported through the window's buttons. Screenshots of each stage go to <build>/shots (VANTEL_SHOTS_DIR).
#include "app/screens/import/card_panel.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/import/card_picker.h"
#include "app/screens/import/name_bar.h"
#include "app/screens/import/name_editors.h"
#include "app/import/card_intake_controller.h"
#include "core/database/app_database.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/import/queue_panel.h"
#include "app/root/app_model.h"
#include "app/state/error_log.h"
#include "app/entry/vantel_app.h"
#include "app/import/import_controller.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/main_window.h"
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
#include <QRegularExpression>
#include <QToolButton>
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

  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.disksModel().work() && model.disksModel().backup(); }, 60000))
      << "the disks were not seen";
  // The window redraws at its next event-loop turn.
  EXPECT_TRUE(vantel::test::waitUntil([&] { return diskState->text() == QStringLiteral("Double sauvegarde prête"); }))
      << diskState->text().toStdString();
  EXPECT_FALSE(model.cardsModel().card().has_value());
  shoot(&window, QStringLiteral("no-card"));

  // A card goes in: it is read and shown in the card panel.
  CardOptions canon;
  canon.volumeName = QStringLiteral("EOS_R5");
  canon.firstShot = QDateTime(QDate(2013, 3, 1), QTime(10, 0), QTimeZone::utc());  // a camera whose clock was reset
  cardA = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/EOS_R5"), QStringLiteral("EOS_R5"));
  ASSERT_TRUE(cardA->ok());
  const FixtureCard filesA = makeCard(CardFamily::canonDcim, mountRoot, canon);
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] { return model.cardsModel().card() && model.cardsModel().card()->volumePath == cardA->mountPoint(); }, 60000))
      << "the card is not shown";
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !model.cardsModel().card()->probing; }, 60000))
      << "the card's files were not read";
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
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.cardsModel().selectedProject() == kProject; }, 60000))
      << "the new project is not chosen";
  // Its folders are on both disks, laid out as the template says.
  for (const QString& root : {workDisk.mountPoint(), backupDisk.mountPoint()})
    for (const QString& folder :
         {QStringLiteral("1-PROJET"), QStringLiteral("2-RUSHS"), QStringLiteral("7-PHOTOS/RENDUES")})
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

  // The user's choices for this card, made in the card panel with the mouse and the keyboard.
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  // The clock: the dates say 2013; "Utiliser la date d'aujourd'hui" moves the newest clip to today.
  QAbstractButton* useToday = nullptr;
  ASSERT_TRUE(vantel::test::waitUntil([&] { return (useToday = shownChild<QAbstractButton>(cardPanel, "useToday")); }))
      << "no clock fix for a card dated 2013";
  QTest::mouseClick(useToday, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.cardsModel().card()->clockOffset > 0; }));
  // The clips: "Choisir…", then Ctrl+click takes the last clip out.
  QString leftOut;
  for (const FixtureFile& f : filesA.files)
    if (f.kind == MediaKind::video) leftOut = f.relativePath;
  auto* chooseClips = shownChild<QAbstractButton>(cardPanel, "chooseClips");
  ASSERT_NE(chooseClips, nullptr);
  QTest::mouseClick(chooseClips, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.cardsModel().card()->selection.has_value(); }));
  CardPicker* picker = nullptr;
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    picker = shownChild<CardPicker>(cardPanel, "cardPicker");
    return picker && !picker->tileRect(leftOut).isEmpty() && picker->grid()->isVisibleTo(&window);
  }));
  QTest::mouseClick(picker->grid(), Qt::LeftButton, Qt::ControlModifier, picker->tileRect(leftOut).center());
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !model.cardsModel().card()->selection->contains(leftOut); }));
  ASSERT_FALSE(model.cardsModel().card()->selection->isEmpty());
  // The folder name: both chips and the "_" between them go, "Interview_" is typed and the Date chip dragged after it.
  auto* folderEditor = shownChild<FolderNameEditor>(cardPanel, "folderNameEditor");
  ASSERT_NE(folderEditor, nullptr);
  for (int i = 0; i < 2; ++i) {
    auto* chip = shownChild<TokenChip>(folderEditor->bar(), "tokenChip");
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip->findChild<QToolButton*>(QStringLiteral("removeToken")), Qt::LeftButton);
    QApplication::processEvents();
  }
  auto* between = shownChild<QLineEdit>(folderEditor->bar(), "segmentText");
  ASSERT_NE(between, nullptr);
  between->selectAll();
  QTest::keyClick(between, Qt::Key_Backspace);
  QApplication::processEvents();
  QTest::keyClicks(folderEditor->bar()->newTextField(), QStringLiteral("Interview_"));

  QTest::keyClick(folderEditor->bar()->newTextField(), Qt::Key_Return);
  QApplication::processEvents();
  QLineEdit* end = folderEditor->bar()->newTextField();
  EXPECT_TRUE(dropText(folderEditor->bar(), QStringLiteral("tok:{date}"),
                       end->mapTo(folderEditor->bar(), end->rect().center())));
  EXPECT_EQ(model.intake().subfolderName(), QStringLiteral("Interview_{date}"));
  ASSERT_TRUE(model.importsModel().jobs().isEmpty()) << "a Return typed in the bar started the import";
  // The file names: "Renommer", then the Date chip goes and the Projet chip is dragged to the front.
  QAbstractButton* rename = nullptr;
  for (QAbstractButton* b : cardPanel->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("Renommer") && b->isVisibleTo(&window)) rename = b;
  ASSERT_NE(rename, nullptr);
  QTest::mouseClick(rename, Qt::LeftButton);
  ASSERT_TRUE(model.settings().renameCopies);
  RenameEditor* renameEditor = nullptr;
  ASSERT_TRUE(
      vantel::test::waitUntil([&] { return (renameEditor = shownChild<RenameEditor>(cardPanel, "renameEditor")); }));
  auto* dateChip = shownChild<TokenChip>(renameEditor->bar(), "tokenChip");
  ASSERT_TRUE(dateChip && dateChip->token() == QStringLiteral("{date}"));
  QTest::mouseClick(dateChip->findChild<QToolButton*>(QStringLiteral("removeToken")), Qt::LeftButton);
  QApplication::processEvents();
  auto* first = shownChild<QLineEdit>(renameEditor->bar(), "segmentText");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(dropText(renameEditor->bar(), QStringLiteral("tok:{projet}"),
                       first->mapTo(renameEditor->bar(), first->rect().center())));
  EXPECT_EQ(model.settings().renamePattern, QStringLiteral("{projet}_{camera}_{num}"));
  // The keywords every file of the card receives.
  auto* keywords = shownChild<QLineEdit>(cardPanel, "keywords");
  ASSERT_NE(keywords, nullptr);
  QTest::keyClicks(keywords, QStringLiteral("concert, interviews"));
  EXPECT_EQ(model.cardsModel().shootingNote(), QStringLiteral("concert, interviews"));
  const std::optional<IngestPlan> chosenPlan = model.intake().plan(*model.cardsModel().card());
  ASSERT_TRUE(chosenPlan);
  const QString camera = chosenPlan->camera;
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] { return importButton->isEnabled() && importButton->text().startsWith(QStringLiteral("Importer les ")); },
      60000))
      << importButton->text().toStdString();
  shoot(&window, QStringLiteral("card-options"));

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
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] { return model.cardsModel().card() && model.cardsModel().card()->volumePath == cardB->mountPoint(); }, 60000))
      << "the second card is not shown";
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !model.cardsModel().card()->probing; }, 60000));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return importButton->isVisible() && importButton->isEnabled(); }, 60000));
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.importsModel().queue().waiting().size() == 1; }, 60000))
      << "the second card is not queued";
  ASSERT_EQ(model.importsModel().jobs().size(), 2);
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
  QTimer::singleShot(0, [&window] { window.quitGuard()->quit(); });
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
      [&] {
        return model.importsModel().jobs().size() == 2 && model.importsModel().jobs()[0].finished() &&
               model.importsModel().jobs()[1].finished();
      },
      180000))
      << "the imports did not finish";
  shoot(&window, QStringLiteral("done"));
  for (const QString& title : {QStringLiteral("EOS_R5"), QStringLiteral("FX6_B")}) {
    const ImportJob* job = jobFor(model, title);
    ASSERT_NE(job, nullptr);
    SCOPED_TRACE(title.toStdString());
    EXPECT_EQ(job->step, ImportJob::Step::done) << job->message.value_or(QString()).toStdString();
    EXPECT_TRUE(job->failedFiles.isEmpty());
    JobPanel* panel = panelFor(view, job->id);
    ASSERT_NE(panel, nullptr);
    // A clip of the first card was left on it: that card may not be formatted.
    if (title == QStringLiteral("EOS_R5")) {
      EXPECT_FALSE(job->formatable);
      EXPECT_FALSE(job->formatLabel().has_value());
      continue;
    }
    EXPECT_TRUE(job->formatable);
    // The verdict line of its panel.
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
      // Renamed copies: found by their bytes. The clip taken out of the choice stays on the card only.
      const bool chosen = card != &filesA || f.relativePath != leftOut;
      for (const auto* disk : {&onWork, &onBackup}) {
        const QList<QString> copies = disk->values();
        EXPECT_EQ(std::any_of(copies.begin(), copies.end(), [&](const QString& c) { return readFile(c) == original; }),
                  chosen)
            << name.toStdString() << (disk == &onWork ? " on the work disk" : " on the backup");
      }
    }
  EXPECT_GE(media, 6);

  // Card A's copies: in the folder named in the bar, for the day the clock fix gave, under the names of the template;
  // in the library with that date and the keywords typed.
  const QString folderA = QStringLiteral("Interview_") + today;
  const QRegularExpression named(QStringLiteral("^Retour_") + QRegularExpression::escape(camera) +
                                 QStringLiteral("_\\d{4}\\.[A-Za-z0-9]+$"));
  for (const QString& project : {workProject, backupProject}) {
    SCOPED_TRACE(project.toStdString());
    const QStringList clips = QDir(project + QStringLiteral("/2-RUSHS/") + folderA).entryList(QDir::Files);
    EXPECT_FALSE(clips.isEmpty()) << folderA.toStdString();
    for (const QString& n : clips) EXPECT_TRUE(named.match(n).hasMatch()) << n.toStdString();
    for (const QString& n : QDir(project + QStringLiteral("/7-PHOTOS/BRUTES/") + folderA).entryList(QDir::Files))
      EXPECT_TRUE(named.match(n).hasMatch()) << n.toStdString();
  }
  const std::shared_ptr<AppDatabase> db = model.db();
  ASSERT_TRUE(db);
  int recorded = 0;
  for (const FileRow& row : db->files(workUUID)) {
    if (!row.file.relativePath.contains(QLatin1Char('/') + folderA + QLatin1Char('/'))) continue;
    ++recorded;
    SCOPED_TRACE(row.file.relativePath.toStdString());
    EXPECT_TRUE(named.match(QFileInfo(row.file.relativePath).fileName()).hasMatch() ||
                row.file.kind == MediaKind::sidecar);
    if (row.file.captureDate) {
      EXPECT_EQ(row.file.captureDate->toLocalTime().date(), QDate::currentDate());
    }
    const QStringList words = db->keywords(row.identity());
    EXPECT_TRUE(words.contains(QStringLiteral("concert")) && words.contains(QStringLiteral("interviews")))
        << words.join(QLatin1Char(',')).toStdString();
  }
  EXPECT_GE(recorded, 3);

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
  auto* ejected = panelFor(view, jobA->id)->findChild<QLabel*>(QStringLiteral("ejected"));
  ASSERT_NE(eject, nullptr);
  ASSERT_NE(ejected, nullptr);
  ASSERT_TRUE(eject->isEnabled());
  QTest::mouseClick(eject, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !isMounted(cardA->mountPoint()); }, 60000))
      << "the card stays mounted";
  ASSERT_TRUE(vantel::test::waitUntil([&] { return jobFor(model, QStringLiteral("EOS_R5"))->ejected; }, 60000));
  // The panel redraws at its next turn.
  EXPECT_TRUE(vantel::test::waitUntil([&] { return ejected->isVisible() && !eject->isVisible(); }));
  EXPECT_EQ(ejected->text(), QStringLiteral("Carte éjectée"));
  EXPECT_TRUE(isMounted(cardB->mountPoint()));

  EXPECT_EQ(model.windowModel().lastError(), std::nullopt)
      << model.windowModel().lastError().value_or(QString()).toStdString();
  app.reset();
  // The fixture cards' clips and photos are no real media: only their thumbnails and, when the describer's pass
  // reaches them before the window closes, their analysis may fail, and are logged; when that pass ends first, with
  // the count of what it could not describe.
  for (const QString& line : QString::fromUtf8(readFile(ErrorLog::path())).split(u'\n', Qt::SkipEmptyParts)) {
    const QString message = line.section(u' ', 1);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Vignette après import ")) ||
                message.startsWith(QStringLiteral("Analyse IA : échec sur ")) ||
                (message.startsWith(QStringLiteral("Analyse IA : ")) &&
                 message.endsWith(QStringLiteral(" rush(s) non décrit(s) (illisibles ou format non pris en charge), "
                                                 "réessayés au prochain lancement"))))
        << line.toStdString();
  }
}
