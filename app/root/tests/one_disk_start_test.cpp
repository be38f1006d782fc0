// The check of each project's files on two disks reads the whole library. Like the check of every page, the start
// makes it again only after a run that did not end cleanly, a restore or a day; otherwise a clean stop's finding
// stands until a file row changes, and then the files are checked again.
#include "app/root/tests/model_fixture.h"

#include "core/copy/copy_coordinator.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"

#include <QFile>
#include <QScopeGuard>

#include <optional>
#include <semaphore>
#include <thread>

namespace {

QString libraryPath() { return AppPaths::appSupport() + QStringLiteral("/vantel.sqlite"); }

// Written behind the application's back, between two runs.
void writeLibrary(const char* sql) {
  auto db = Library::open(libraryPath());
  db->queue().write([sql](DatabaseConnection& c) { c.execute(sql); });
}

// P-Noces: A001 and A002 on the work disk W and the backup disk B, under another folder on each.
void seedTwoDisks() {
  auto db = Library::open(libraryPath());
  db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('W', 'TRAVAIL'), ('B', 'SAUVEGARDE')");
    const qint64 project = AppDatabase::projectID(c, QStringLiteral("P-Noces"));
    for (const char* volume : {"W", "B"})
      for (const char* name : {"A001.MP4", "A002.MP4"})
        c.prepare(
             "INSERT INTO file (volumeUUID, relativePath, projectID, kind, size, modified) "
             "VALUES (?, ?, ?, 'video', 1, '2026-05-01 10:00:00.000')")
            .bind(QString::fromLatin1(volume),
                  (QLatin1String(volume) == QLatin1String("W") ? QStringLiteral("VANTEL/") : QStringLiteral("COPIE/")) +
                      QStringLiteral("P-Noces/2-RUSHS/") + QLatin1String(name),
                  project)
            .run();
  });
}

constexpr const char* dropBackupOfA002 = "DELETE FROM file WHERE volumeUUID = 'B' AND relativePath LIKE '%A002.MP4'";
constexpr const char* restoreBackupOfA002 =
    "INSERT INTO file (volumeUUID, relativePath, projectID, kind, size, modified) SELECT 'B', "
    "'COPIE/P-Noces/2-RUSHS/A002.MP4', id, 'video', 1, '2026-05-01 10:00:00.000' FROM project WHERE name = 'P-Noces'";

}  // namespace

TEST_F(ModelTest, TheStartChecksEachProjectsFilesOnlyWhenOwedAndAgainOnceRowsChange) {
  ASSERT_TRUE(QDir().mkpath(AppPaths::appSupport()));
  seedTwoDisks();
  const auto noCopyDue = [](AppSettings& s) { s.lastIndexBackup = QDateTime::currentDateTime(); };
  const auto oneDisk = [](AppModel& m) {
    settle();
    return m.projectsModel().singleDiskProjects().contains(QStringLiteral("P-Noces"));
  };
  EXPECT_FALSE(oneDisk(startWith(noCopyDue)));  // checked: every file on both disks
  model_.reset();
  settle();

  // A clean stop and a check of today: the start keeps what the last run found, and reads no file for it.
  writeLibrary(dropBackupOfA002);
  {
    AppModel& m = startWith(noCopyDue);
    EXPECT_FALSE(oneDisk(m));
    // A file row written in this run: the files are checked again, and A002 is found on the work disk alone.
    m.db()->queue().write([](DatabaseConnection& c) {
      c.execute(
          "INSERT INTO file (volumeUUID, relativePath, kind, size, modified) "
          "VALUES ('W', 'VANTEL/Divers/NOTES.TXT', 'other', 1, '2026-05-01 10:00:00.000')");
    });
    m.projectsModel().refresh(false);
    EXPECT_TRUE(vantel::test::waitUntil([&] { return oneDisk(m); }));
  }
  model_.reset();
  settle();

  // What that run found is kept through its clean stop.
  writeLibrary(restoreBackupOfA002);
  EXPECT_TRUE(oneDisk(startWith(noCopyDue)));
  model_.reset();
  settle();

  // The next run is killed: its mark stays, and the start after it checks every file again.
  QFile mark(AppPaths::appSupport() + QStringLiteral("/.session-en-cours"));
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  mark.close();
  EXPECT_FALSE(oneDisk(startWith(noCopyDue)));
}

// A copy under way as the application starts has the disk: the start's check of every file waits for it to end.
TEST_F(ModelTest, TheStartsCheckOfEachProjectsFilesWaitsForTheCopyUnderWay) {
  ASSERT_TRUE(QDir().mkpath(AppPaths::appSupport()));
  seedTwoDisks();
  writeLibrary(dropBackupOfA002);
  AppSettings s;
  s.roleSoloMigrated = s.teamShareMigrated = true;
  s.lastIndexBackup = QDateTime::currentDateTime();
  s.save();
  model_ = std::make_unique<AppModel>();
  AppModel& m = *model_;
  // A card's copy admitted as the model is made, held until the test lets it end.
  std::counting_semaphore<4> ends{0};
  std::thread copy([&] {
    m.importsModel().copies().run(QStringLiteral("carte-A"), CopyCoordinator::Kind::card, QStringLiteral("Carte A"), {},
                                  [&] {
                                    ends.acquire();
                                    return true;
                                  });
  });
  const auto release = qScopeGuard([&] {
    ends.release();
    copy.join();
  });
  while (m.importsModel().copies().snapshot().isEmpty()) std::this_thread::yield();
  // Whether the copy was known to the window once the library had opened, the start's first look at the projects
  // made just before.
  std::optional<bool> busyAtOpen;
  QObject::connect(&m.libraryModel(), &LibraryModel::opened, &m,
                   [&] { busyAtOpen = !m.importsModel().copyWork().isEmpty(); });
  const auto oneDisk = [&] {
    settle();
    return m.projectsModel().singleDiskProjects().contains(QStringLiteral("P-Noces"));
  };
  ASSERT_TRUE(vantel::test::waitUntil([&] { return busyAtOpen.has_value(); }));
  if (!*busyAtOpen) GTEST_SKIP() << "the library opened before the copy reached the window";
  EXPECT_FALSE(oneDisk());
  ends.release();
  EXPECT_TRUE(vantel::test::waitUntil(oneDisk));
}
