// The user's road on the days that go wrong (root only): a second card of the same camera on the same day, whose clip
// names are the first card's again; the backup disk pulled while a card waits in the queue; a card with a folder that
// cannot be read; a second card that does not fit beside the first card's running copy. Cards and disks are
// ext4 images loop-mounted under the test's own mount root; the cards are imported through the window's buttons.
#include "app/screens/import/card_panel.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/projects/project_field.h"
#include "app/import/import_controller.h"
#include "app/state/error_log.h"
#include "app/entry/vantel_app.h"
#include "app/screens/shell/main_window.h"
#include "app/entry/tests/user_road_fixture.h"
#include "core/database/app_database.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "platform/volume_info.h"
#include "tests/support/faulty_card.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <utility>

namespace {

using namespace vantel::road;
using vantel::test::FaultyCard;

const QString kProject = QStringLiteral("P-Jour");

// Every file name under the folder, relative to it.
QStringList relativeFilesUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
  found.sort();
  return found;
}

class Road {
 public:
  Road(QString mountRoot) : mountRoot_(std::move(mountRoot)) {}

  // Shows the card mounted at mountRoot/name and waits until its files are read. `longer`: bytes added to the end of
  // its first clip, on a card image of that many megabytes.
  FixtureCard insert(const QString& name, const QDateTime& firstShot, qint64 longer = 0, int megabytes = 16) {
    cards_.push_back(std::make_unique<LoopImage>(mountRoot_ + u'/' + name, name, QString(), megabytes));
    EXPECT_TRUE(cards_.back()->ok());
    CardOptions options;
    options.volumeName = name;
    options.firstShot = firstShot;
    FixtureCard files = makeCard(CardFamily::sonyXavc, mountRoot_, options);
    QString first;
    for (const FixtureFile& f : files.files)
      if (first.isEmpty() && f.kind == MediaKind::video) first = files.path(f.relativePath);
    if (longer > 0) {
      QFile clip(first);
      EXPECT_TRUE(clip.open(QIODevice::Append));
      const QByteArray block(1 << 20, '\0');
      for (qint64 left = longer; left > 0; left -= block.size())
        clip.write(block.left(int(std::min<qint64>(left, block.size()))));
    }
    const QString at = cards_.back()->mountPoint();
    EXPECT_TRUE(
        waitUntil([&] { return model().cardsModel().card() && model().cardsModel().card()->volumePath == at; }, 60000))
        << name.toStdString() << " is not shown";
    EXPECT_TRUE(
        waitUntil([&] { return model().cardsModel().card() && !model().cardsModel().card()->probing; }, 180000));
    // Read whole, the clip made longer at its length.
    EXPECT_TRUE(waitUntil([&] {
      const std::optional<DetectedCard>& card = model().cardsModel().card();
      if (!card) return false;
      for (const CardFile& f : card->inspection.files)
        if (f.path == first) return f.size == QFileInfo(first).size();
      return false;
    })) << name.toStdString()
        << " is not read at its length";
    return files;
  }

  // The project as a user gets it: made from the project panel's "+ Nouveau projet" the first time, picked in the
  // card panel's project field once it exists; kept while it stays chosen.
  void chooseProject() {
    if (model().cardsModel().selectedProject() == kProject) return;
    QWidget* root = app->window().rootView();
    if (!model().projectsModel().projects().contains(kProject)) {
      auto* newProject = root->findChild<QPushButton*>(QStringLiteral("newProjectButton"));
      ASSERT_NE(newProject, nullptr);
      ASSERT_TRUE(waitUntil([&] { return newProject->isVisible() && newProject->isEnabled(); }, 60000));
      QTest::mouseClick(newProject, Qt::LeftButton);
      auto* sheet = app->window().findChild<NewProjectSheet*>();
      ASSERT_TRUE(sheet && waitUntil([&] { return sheet->isVisible(); }));
      QTest::keyClicks(sheet->nameField(), QStringLiteral("jour"));
      EXPECT_EQ(sheet->folderLine()->text(), QStringLiteral("Dossier : ") + kProject);
      QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    } else {
      ProjectField* field = nullptr;
      ASSERT_TRUE(waitUntil([&] {
        for (ProjectField* f : root->findChildren<ProjectField*>())
          if (f->isVisible()) field = f;
        return field != nullptr;
      })) << "no project field on the card panel";
      if (!field->searching()) QTest::mouseClick(field->changeButton(), Qt::LeftButton);
      QTest::keyClicks(field->searchField(), QStringLiteral("jour"));
      QPushButton* row = nullptr;
      ASSERT_TRUE(waitUntil([&] {
        for (QPushButton* r : field->rows())
          if (r->findChild<QLabel*>(QStringLiteral("projectName"))->text() == kProject) row = r;
        return row != nullptr;
      })) << "the project is not offered";
      QTest::mouseClick(row, Qt::LeftButton);
    }
    ASSERT_TRUE(waitUntil([&] { return model().cardsModel().selectedProject() == kProject; }, 60000))
        << "the project is not chosen";
  }

  // Shows the window and gives the two disks their roles, as the set-up does.
  void showWithDisks() {
    MainWindow& window = app->window();
    window.resize(1280, 900);
    window.show();
    giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SAUVEGARDE"));
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return model().disksModel().work() && model().disksModel().backup(); }, 60000))
        << "the disks were not seen";
  }

  void clickImport() {
    chooseProject();
    if (::testing::Test::HasFatalFailure()) return;
    auto* button = app->window().rootView()->findChild<QPushButton*>(QStringLiteral("importButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->isEnabled(); }, 60000))
        << "the import button stays off";
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // The job once it has ended and its verdict is written; a copy, since the model replaces its job list.
  std::optional<ImportJob> finished(const QString& title, int timeoutMs = 120000) {
    EXPECT_TRUE(waitUntil(
        [&] {
          const ImportJob* j = jobFor(model(), title);
          return j && j->finished() && j->message.has_value();
        },
        timeoutMs))
        << title.toStdString() << " did not finish";
    const ImportJob* j = jobFor(model(), title);
    return j ? std::optional<ImportJob>(*j) : std::nullopt;
  }

  AppModel& model() { return app->model(); }

  std::unique_ptr<VantelApp> app;

 private:
  QString mountRoot_;
  std::vector<std::unique_ptr<LoopImage>> cards_;
};

}  // namespace

TEST(UserRoad, ASecondCardOfTheSameCameraAndABackupDiskPulledWhileACardWaits) {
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

  // The options of an earlier run: one card copies at a time, cards stay in until ejected by hand. The disks get
  // their roles in the settings window.
  QJsonObject options;
  options[QStringLiteral("parallelImports")] = 1;
  options[QStringLiteral("ejectWhenDone")] = false;
  options[QStringLiteral("officialReport")] = true;
  saveOptions(options);

  Road road(mountRoot);
  CopyGate gate;  // goes after the application
  road.app = std::make_unique<VantelApp>();
  road.showWithDisks();
  if (::testing::Test::HasFatalFailure()) return;
  MainWindow& window = road.app->window();
  AppModel& model = road.model();

  // Two cards of one camera on one day: the second card's clips carry the first card's names again.
  const QDate day(2024, 5, 1);
  const FixtureCard morning = road.insert(QStringLiteral("FX6_MATIN"), QDateTime(day, QTime(9, 0), QTimeZone::utc()));
  road.clickImport();
  const std::optional<ImportJob> first = road.finished(QStringLiteral("FX6_MATIN"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->formatable) << first->message.value_or(QString()).toStdString();
  const FixtureCard afternoon =
      road.insert(QStringLiteral("FX6_APREM"), QDateTime(day, QTime(15, 0), QTimeZone::utc()));
  road.clickImport();
  const std::optional<ImportJob> second = road.finished(QStringLiteral("FX6_APREM"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->step, ImportJob::Step::done) << second->message.value_or(QString()).toStdString();
  EXPECT_TRUE(second->formatable) << second->message.value_or(QString()).toStdString();
  EXPECT_TRUE(second->failedFiles.isEmpty()) << second->failedFiles.join(u',').toStdString();
  shoot(&window, QStringLiteral("same-camera"));

  // Both cards' clips are on both disks, the second card's under "-2" names, byte for byte.
  QStringList clips;
  for (const FixtureFile& f : morning.files)
    if (f.kind == MediaKind::video) clips << QFileInfo(f.relativePath).fileName();
  ASSERT_FALSE(clips.isEmpty());
  for (const LoopImage* disk : {&workDisk, &backupDisk}) {
    const QMultiHash<QString, QString> onDisk = filesUnder(disk->mountPoint() + u'/' + kProject);
    for (const QString& clip : clips) {
      const QString renamed = QFileInfo(clip).completeBaseName() + QStringLiteral("-2.") + QFileInfo(clip).suffix();
      SCOPED_TRACE((disk->mountPoint() + u' ' + clip).toStdString());
      ASSERT_EQ(onDisk.values(clip).size(), 1);
      ASSERT_EQ(onDisk.values(renamed).size(), 1);
      const QString relative = [&] {
        for (const FixtureFile& f : afternoon.files)
          if (QFileInfo(f.relativePath).fileName() == clip) return f.relativePath;
        return QString();
      }();
      EXPECT_EQ(readFile(onDisk.value(renamed)), readFile(afternoon.path(relative)));
    }
  }
  // The library and the reports name the copies as they are on the disks.
  QSet<QString> indexed;
  for (const FileRow& row : model.db()->files(workUUID)) indexed.insert(QFileInfo(row.file.relativePath).fileName());
  QByteArray reports;
  for (const QString& csv :
       namesIn(workDisk.mountPoint() + u'/' + kProject + QStringLiteral("/6-DOCUMENTS/LOGS INGEST"),
               QStringLiteral("*.csv")))
    reports += readFile(workDisk.mountPoint() + u'/' + kProject + QStringLiteral("/6-DOCUMENTS/LOGS INGEST/") + csv);
  ASSERT_FALSE(reports.isEmpty()) << "no CSV report";
  for (const QString& clip : clips) {
    const QString renamed = QFileInfo(clip).completeBaseName() + QStringLiteral("-2.") + QFileInfo(clip).suffix();
    EXPECT_TRUE(indexed.contains(clip) && indexed.contains(renamed)) << renamed.toStdString();
    EXPECT_TRUE(reports.contains(renamed.toUtf8())) << renamed.toStdString();
  }

  // The backup disk is pulled while a card waits for the one copy slot: that card stops on the backup's error and
  // nothing of it counts there.
  model.imports().setCopyHooks(gate.hooks());
  road.insert(QStringLiteral("FX6_SOIR"), QDateTime(day, QTime(19, 0), QTimeZone::utc()));
  road.clickImport();
  ASSERT_TRUE(waitUntil([&] { return gate.held->load() == 1; }, 60000)) << "the copy did not start";
  road.insert(QStringLiteral("FX6_NUIT"), QDateTime(day, QTime(22, 0), QTimeZone::utc()));
  road.clickImport();
  ASSERT_TRUE(waitUntil([&] { return model.importsModel().queue().waiting().size() == 1; }, 60000))
      << "the last card is not queued";
  const QStringList backupBefore = relativeFilesUnder(backupDisk.mountPoint());
  ASSERT_TRUE(backupDisk.unmount());
  ASSERT_TRUE(QDir(backupDisk.mountPoint()).exists()) << "the mount folder stays, as on a fixed mount";
  ASSERT_TRUE(waitUntil([&] { return !model.disksModel().backup(); }, 60000)) << "the pulled backup disk is still seen";
  *gate.open = true;
  const std::optional<ImportJob> waited = road.finished(QStringLiteral("FX6_NUIT"));
  ASSERT_TRUE(waited);
  shoot(&window, QStringLiteral("backup-pulled"));
  EXPECT_FALSE(waited->formatable);
  ASSERT_TRUE(waited->message.has_value());
  EXPECT_TRUE(waited->message->contains(QStringLiteral("SAUVEGARDE"))) << waited->message->toStdString();
  EXPECT_FALSE(waited->formatLabel().value_or(QString()).startsWith(QStringLiteral("Formatable")));
  // Nothing was written where the disk was: the folder left behind is empty, as it was under the disk.
  EXPECT_TRUE(relativeFilesUnder(backupDisk.mountPoint()).isEmpty())
      << relativeFilesUnder(backupDisk.mountPoint()).join(u',').toStdString();
  EXPECT_FALSE(backupBefore.isEmpty());
  for (const FileRow& row : model.db()->files(backupUUID))
    EXPECT_FALSE(row.file.relativePath.contains(QStringLiteral("FX6_NUIT"))) << row.file.relativePath.toStdString();

  road.app.reset();
}

// A card with a folder that cannot be read, chosen through "Choisir un dossier à importer…": it is imported, never
// called formatable, and the folder is named on the card and on the job.
TEST(UserRoad, ACardWithAFolderThatCannotBeReadIsNeverFormatable) {
  if (!isRoot()) GTEST_SKIP() << "needs root to mount the disks and the card";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);
  const QString workUUID = newUUID();
  const QString backupUUID = newUUID();
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 32);
  LoopImage backupDisk(mountRoot + QStringLiteral("/SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), backupUUID, 32);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok());
  FaultyCard card(makeTempDir(QStringLiteral("lecteur")) + QStringLiteral("/EOS_R6"));
  card.addFile("DCIM/100CANON/MVI_0001.MP4", "premier clip");
  card.addFile("DCIM/100CANON/MVI_0002.MP4", "second clip");
  card.addFile("DCIM/101CANON/MVI_0101.MP4", "clip jamais lu");
  card.breakListing("DCIM/101CANON", 0);
  ASSERT_TRUE(card.mount()) << "FUSE cannot mount here";

  QJsonObject options;
  options[QStringLiteral("ejectWhenDone")] = false;
  saveOptions(options);

  Road road(mountRoot);
  road.app = std::make_unique<VantelApp>();
  road.showWithDisks();
  if (::testing::Test::HasFatalFailure()) return;
  MainWindow& window = road.app->window();
  AppModel& model = road.model();

  // The folder is given to the folder dialog's name field, as a user does.
  QPushButton* choose = nullptr;
  for (auto* b : window.findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Choisir un dossier à importer…")) choose = b;
  ASSERT_NE(choose, nullptr);
  bool typed = false;
  QTimer answer;
  answer.setInterval(50);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return;
    answer.stop();
    name->setFocus();
    // Pasted whole: typed a key at a time, the dialog's list, still loading in the background, may select the
    // first names typed and turn the text into a quoted list ("/" "tmp"/…) before the rest comes.
    name->setText(card.mountPoint());
    QTest::keyClick(name, Qt::Key_Return);
    typed = true;
  });
  answer.start();
  QTest::mouseClick(choose, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return typed; }, 60000)) << "the folder dialog did not open";
  ASSERT_TRUE(waitUntil([&] { return model.cardsModel().card() && !model.cardsModel().card()->probing; }, 180000))
      << "the chosen card is not shown";
  EXPECT_EQ(model.cardsModel().card()->inspection.unreadFolders, QStringList{QStringLiteral("DCIM/101CANON")});
  auto* unread = window.findChild<QLabel*>(QStringLiteral("unreadFolders"));
  ASSERT_NE(unread, nullptr);
  EXPECT_TRUE(unread->isVisibleTo(&window));
  EXPECT_TRUE(unread->text().contains(QStringLiteral("DCIM/101CANON"))) << unread->text().toStdString();
  shoot(&window, QStringLiteral("unread-folder-card"));

  road.clickImport();
  const std::optional<ImportJob> job = road.finished(QStringLiteral("EOS_R6"));
  ASSERT_TRUE(job);
  shoot(&window, QStringLiteral("unread-folder-job"));
  EXPECT_FALSE(job->formatable);
  EXPECT_TRUE(job->failedFiles.contains(QStringLiteral("DCIM/101CANON (dossier de la carte illisible)")))
      << job->failedFiles.join(u',').toStdString();
  EXPECT_TRUE(job->message.value_or(QString()).contains(QStringLiteral("dossier(s) de la carte illisible(s)")))
      << job->message.value_or(QString()).toStdString();
  // What was read is on both disks all the same.
  for (const LoopImage* disk : {&workDisk, &backupDisk}) {
    const QMultiHash<QString, QString> onDisk = filesUnder(disk->mountPoint() + u'/' + kProject);
    EXPECT_EQ(onDisk.values(QStringLiteral("MVI_0001.MP4")).size(), 1) << disk->mountPoint().toStdString();
    EXPECT_EQ(onDisk.values(QStringLiteral("MVI_0101.MP4")).size(), 0);
  }
  road.app.reset();
}

// A second card that would not fit beside the first card's running copy: the room promised to that copy is not
// offered to it, on the screen as at its copy's start; once that copy has ended and given back the room it had not
// used, the second card fits and is copied.
TEST(UserRoad, ASecondCardThatWouldNotFitBesideTheRunningCopySaysSoUntilThatCopyEnds) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the cards and the disks";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), newUUID(), 64);
  LoopImage backupDisk(mountRoot + QStringLiteral("/SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), newUUID(), 64);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok()) << "the disk images could not be mounted";
  QJsonObject options;
  options[QStringLiteral("ejectWhenDone")] = false;
  saveOptions(options);

  // The first copy is held once its long clip is written, before its next file: its room stays promised while the
  // disk has already lost what it wrote, and the second card, which fits beside what is left to write, does not fit
  // beside the promise.
  const qint64 free = std::min(VolumeInfo::space(workDisk.mountPoint()).free.value_or(0),
                               VolumeInfo::space(backupDisk.mountPoint()).free.value_or(0));
  ASSERT_GT(free, qint64(40) << 20);
  const qint64 firstLonger = free * 35 / 100, secondLonger = free * 45 / 100;
  const QString work = workDisk.mountPoint();

  Road road(mountRoot);
  road.app = std::make_unique<VantelApp>();
  struct Gate {  // after the application: opened before it goes
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> held = std::make_shared<std::atomic<int>>(0);
    ~Gate() { *open = true; }
  } gate;
  road.showWithDisks();
  if (::testing::Test::HasFatalFailure()) return;
  MainWindow& window = road.app->window();
  AppModel& model = road.model();
  QWidget* root = window.rootView();

  road.insert(QStringLiteral("FX6_A"), QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc()), firstLonger, 40);
  road.chooseProject();
  if (::testing::Test::HasFatalFailure()) return;
  VerifiedCopier::Hooks hooks;
  const qint64 before = VolumeInfo::space(work).free.value_or(0);
  hooks.beforeFile = [open = gate.open, held = gate.held, work, before, firstLonger,
                      changes = VerifiedCopier::promiseChanges()](int index) {
    if (*open) return;
    const auto until = [](const std::function<bool()>& done) {
      for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // Its room is promised, then set to what it has to write once its targets are known: from then on the promise
    // stays whole until the copy ends, however much is written.
    if (index == 0) {
      until([&] { return VerifiedCopier::promiseChanges() >= changes + 2; });
      return;
    }
    until([&] { return before - VolumeInfo::space(work).free.value_or(before) >= firstLonger * 9 / 10; });
    ++*held;
    while (!*open) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  model.imports().setCopyHooks(hooks);
  road.clickImport();
  ASSERT_TRUE(waitUntil([&] { return gate.held->load() == 1; }, 120000)) << "the first copy was not held";

  road.insert(QStringLiteral("FX6_B"), QDateTime(QDate(2024, 5, 1), QTime(15, 0), QTimeZone::utc()), secondLonger, 40);
  road.chooseProject();
  if (::testing::Test::HasFatalFailure()) return;
  const auto shownLine = [&](const QString& start) -> SymbolLabel* {
    for (SymbolLabel* l : root->findChildren<SymbolLabel*>())
      if (l->isVisibleTo(&window) && l->text().startsWith(start)) return l;
    return nullptr;
  };
  const QString shortOnWork = QStringLiteral("Pas assez de place sur TRAVAIL : il manque ");
  EXPECT_TRUE(
      waitUntil([&] { return shownLine(shortOnWork) && !shownLine(QStringLiteral("Assez de place : ")); }, 60000))
      << "the second card is said to fit beside the first one's copy";
  auto* diskState = root->findChild<QLabel*>(QStringLiteral("diskStateText"));
  ASSERT_NE(diskState, nullptr);
  EXPECT_EQ(diskState->text(), QStringLiteral("Pas assez de place sur TRAVAIL"));
  auto* importButton = root->findChild<QPushButton*>(QStringLiteral("importButton"));
  ASSERT_NE(importButton, nullptr);
  EXPECT_FALSE(importButton->isEnabled());
  shoot(&window, QStringLiteral("held-room-short"));
  // Looked at again while the copy stays held: the line does not flip back.
  EXPECT_TRUE(shownLine(shortOnWork) && !shownLine(QStringLiteral("Assez de place : ")));

  *gate.open = true;
  const std::optional<ImportJob> first = road.finished(QStringLiteral("FX6_A"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->formatable) << first->message.value_or(QString()).toStdString();
  EXPECT_TRUE(
      waitUntil([&] { return shownLine(QStringLiteral("Assez de place : ")) && !shownLine(shortOnWork); }, 60000))
      << "the second card still is said short once the first copy has ended";
  shoot(&window, QStringLiteral("held-room-fits"));
  road.clickImport();
  const std::optional<ImportJob> second = road.finished(QStringLiteral("FX6_B"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->step, ImportJob::Step::done) << second->message.value_or(QString()).toStdString();
  road.app.reset();
}
