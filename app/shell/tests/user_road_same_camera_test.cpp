// The user's road on the days that go wrong (root only): a second card of the same camera on the same day, whose clip
// names are the first card's again, and the backup disk pulled while a card waits in the queue. Cards and disks are
// ext4 images loop-mounted under the test's own mount root; the cards are imported through the window's buttons.
#include "app/import/card_panel.h"
#include "app/import/import_controller.h"
#include "app/model/error_log.h"
#include "app/model/vantel_app.h"
#include "app/shell/main_window.h"
#include "app/shell/tests/user_road_fixture.h"
#include "core/database/app_database.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

using namespace vantel::road;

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
  Road(const QString& mountRoot) : mountRoot_(mountRoot) {}

  // Shows the card mounted at mountRoot/name and waits until its files are read.
  FixtureCard insert(const QString& name, const QDateTime& firstShot) {
    cards_.push_back(std::make_unique<LoopImage>(mountRoot_ + u'/' + name, name));
    EXPECT_TRUE(cards_.back()->ok());
    CardOptions options;
    options.volumeName = name;
    options.firstShot = firstShot;
    const FixtureCard files = makeCard(CardFamily::sonyXavc, mountRoot_, options);
    const QString at = cards_.back()->mountPoint();
    EXPECT_TRUE(waitUntil([&] { return model().card() && model().card()->volumeURL == at; }, 30000))
        << name.toStdString() << " is not shown";
    EXPECT_TRUE(waitUntil([&] { return model().card() && !model().card()->probing; }, 60000));
    return files;
  }

  void clickImport() {
    model().setSelectedProject(kProject);
    auto* button = app->window().rootView()->findChild<QPushButton*>(QStringLiteral("importButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->isEnabled(); }, 20000)) << "the import button stays off";
    QTest::mouseClick(button, Qt::LeftButton);
  }

  const ImportJob* finished(const QString& title, int timeoutMs = 120000) {
    EXPECT_TRUE(waitUntil([&] {
      const ImportJob* j = jobFor(model(), title);
      return j && j->finished();
    }, timeoutMs)) << title.toStdString() << " did not finish";
    return jobFor(model(), title);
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
  const QString workUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString backupUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 48);
  LoopImage backupDisk(mountRoot + QStringLiteral("/SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), backupUUID, 48);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok()) << "the disk images could not be mounted";

  // The roles and options of an earlier run: one card copies at a time, cards stay in until ejected by hand.
  QJsonObject settings;
  settings[QStringLiteral("workDisks")] = QJsonArray{QJsonObject{{"uuid", workUUID}, {"folder", ""}}};
  settings[QStringLiteral("backupDisks")] = QJsonArray{QJsonObject{{"uuid", backupUUID}, {"folder", ""}}};
  settings[QStringLiteral("parallelImports")] = 1;
  settings[QStringLiteral("ejectWhenDone")] = false;
  settings[QStringLiteral("officialReport")] = true;
  QSettings().setValue(QStringLiteral("settings"), QJsonDocument(settings).toJson(QJsonDocument::Compact));

  Road road(mountRoot);
  CopyGate gate;  // goes after the application
  road.app = std::make_unique<VantelApp>();
  MainWindow& window = road.app->window();
  window.resize(1280, 900);
  window.show();
  AppModel& model = road.model();
  ASSERT_TRUE(waitUntil([&] { return model.work() && model.backup(); }, 20000)) << "the disks were not seen";

  // Two cards of one camera on one day: the second card's clips carry the first card's names again.
  const QDate day(2024, 5, 1);
  const FixtureCard morning = road.insert(QStringLiteral("FX6_MATIN"), QDateTime(day, QTime(9, 0), QTimeZone::utc()));
  road.clickImport();
  const ImportJob* first = road.finished(QStringLiteral("FX6_MATIN"));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->formatable) << first->message.value_or(QString()).toStdString();
  const FixtureCard afternoon = road.insert(QStringLiteral("FX6_APREM"), QDateTime(day, QTime(15, 0), QTimeZone::utc()));
  road.clickImport();
  const ImportJob* second = road.finished(QStringLiteral("FX6_APREM"));
  ASSERT_NE(second, nullptr);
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
  for (const QString& csv : namesIn(workDisk.mountPoint() + u'/' + kProject + QStringLiteral("/6-DOCUMENTS/LOGS INGEST"),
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
  ASSERT_TRUE(waitUntil([&] { return gate.held->load() == 1; }, 30000)) << "the copy did not start";
  road.insert(QStringLiteral("FX6_NUIT"), QDateTime(day, QTime(22, 0), QTimeZone::utc()));
  road.clickImport();
  ASSERT_TRUE(waitUntil([&] { return model.queue().waiting().size() == 1; }, 10000)) << "the last card is not queued";
  const QStringList backupBefore = relativeFilesUnder(backupDisk.mountPoint());
  ASSERT_TRUE(backupDisk.unmount());
  ASSERT_TRUE(QDir(backupDisk.mountPoint()).exists()) << "the mount folder stays, as on a fixed mount";
  ASSERT_TRUE(waitUntil([&] { return !model.backup(); }, 20000)) << "the pulled backup disk is still seen";
  *gate.open = true;
  const ImportJob* waited = road.finished(QStringLiteral("FX6_NUIT"));
  ASSERT_NE(waited, nullptr);
  shoot(&window, QStringLiteral("backup-pulled"));
  EXPECT_FALSE(waited->formatable);
  ASSERT_TRUE(waited->message.has_value());
  EXPECT_TRUE(waited->message->contains(QStringLiteral("SAUVEGARDE"))) << waited->message->toStdString();
  EXPECT_FALSE(waited->formatLabel().value_or(QString()).startsWith(QStringLiteral("Formatable")));
  // Nothing was written where the disk was: the folder left behind is empty, as it was under the disk.
  EXPECT_TRUE(relativeFilesUnder(backupDisk.mountPoint()).isEmpty()) << relativeFilesUnder(backupDisk.mountPoint()).join(u',').toStdString();
  EXPECT_FALSE(backupBefore.isEmpty());
  for (const FileRow& row : model.db()->files(backupUUID))
    EXPECT_FALSE(row.file.relativePath.contains(QStringLiteral("FX6_NUIT"))) << row.file.relativePath.toStdString();

  road.app.reset();
}
