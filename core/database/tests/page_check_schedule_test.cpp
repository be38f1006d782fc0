#include "core/database/page_check_schedule.h"

#include "core/database/app_database.h"
#include "core/library/library.h"
#include "tests/support/library_open.h"
#include "tests/support/absent_disk.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

const QDateTime noon(QDate(2026, 12, 30), QTime(12, 0), QTimeZone::utc());

TEST(PageCheckSchedule, IsDueAfterAnAbnormalStopARestoreOrADay) {
  struct Case {
    const char* what;
    std::function<void(const PageCheckSchedule&)> before;
    bool due;
  };
  const QList<Case> cases = {
      {"never checked", [](const PageCheckSchedule&) {}, true},
      {"checked an hour ago, clean stop",
       [](const PageCheckSchedule& s) {
         s.runStarted();
         s.checked(noon.addSecs(-3600));
         s.runEnded();
       },
       false},
      {"checked a day ago", [](const PageCheckSchedule& s) { s.checked(noon.addSecs(-PageCheckSchedule::periodSecs)); },
       true},
      {"checked an hour ago, the run killed",
       [](const PageCheckSchedule& s) {
         s.checked(noon.addSecs(-3600));
         s.runStarted();
       },
       true},
      {"checked an hour ago, then restored",
       [](const PageCheckSchedule& s) {
         s.checked(noon.addSecs(-3600));
         s.forget();
       },
       true},
      {"a date ahead of the clock", [](const PageCheckSchedule& s) { s.checked(noon.addDays(3)); }, true},
  };
  for (const Case& c : cases) {
    const QString folder = vantel::test::makeTempDir(QStringLiteral("pages"));
    vantel::test::writeFile(folder + QStringLiteral("/lib.sqlite"), "pages");
    const PageCheckSchedule schedule(folder, QStringLiteral("lib.sqlite"));
    c.before(schedule);
    EXPECT_EQ(schedule.due(noon), c.due) << c.what;
  }
}

// The very first run makes the application folder only as it opens the library: a kill in that run still owes
// the next start a check.
TEST(PageCheckSchedule, AKillInTheFirstRunIsSeenAtTheNext) {
  const QString folder = vantel::test::makeTempDir(QStringLiteral("pages")) + QStringLiteral("/Vantel Studio");
  const PageCheckSchedule schedule(folder, QStringLiteral("lib.sqlite"));
  schedule.runStarted();
  ASSERT_TRUE(QDir().mkpath(folder));
  vantel::test::writeFile(folder + QStringLiteral("/lib.sqlite"), "pages");
  schedule.checked(noon.addSecs(-60));
  EXPECT_TRUE(schedule.due(noon));
}

// The application folder on a disk that is not plugged in: a start leaves no mark of a running library in the disk's
// empty folder.
TEST(PageCheckSchedule, NoMarkInTheEmptyFolderOfADiskNotPluggedIn) {
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  PageCheckSchedule(AppPaths::appSupport(), QStringLiteral("vantel.sqlite")).runStarted();
  EXPECT_EQ(disk.written(), QStringList());
}

TEST(PageCheckSchedule, AnotherFileOrAGarbledDateCountsAsNoCheck) {
  const QString folder = vantel::test::makeTempDir(QStringLiteral("pages"));
  const QString library = folder + QStringLiteral("/lib.sqlite");
  vantel::test::writeFile(library, "pages");
  const PageCheckSchedule schedule(folder, QStringLiteral("lib.sqlite"));
  schedule.checked(noon.addSecs(-60));
  ASSERT_FALSE(schedule.due(noon));
  // Another file put in its place is not the one checked.
  vantel::test::writeFile(folder + QStringLiteral("/other.sqlite"), "pages");
  ASSERT_TRUE(QFile::remove(library));
  ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/other.sqlite"), library));
  EXPECT_TRUE(schedule.due(noon));
  schedule.checked(noon.addSecs(-60));
  ASSERT_FALSE(schedule.due(noon));
  // Nor is one made under its name once it was removed, which ext4 may give the freed inode of the one checked
  // (tried a few times for it).
  struct stat before {
  }, after{};
  ASSERT_EQ(::stat(QFile::encodeName(library).constData(), &before), 0);
  for (int tries = 0; tries < 20 && after.st_ino != before.st_ino; ++tries) {
    ASSERT_TRUE(QFile::remove(library));
    QFile made(library);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("other pages");
    made.close();
    ASSERT_EQ(::stat(QFile::encodeName(library).constData(), &after), 0);
  }
  EXPECT_TRUE(schedule.due(noon));
  schedule.checked(noon.addSecs(-60));
  ASSERT_FALSE(schedule.due(noon));
  QFile file(folder + QStringLiteral("/.dernier-controle-des-pages"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("pas une date\n");
  file.close();
  EXPECT_TRUE(schedule.due(noon));
}

// The check of every page stops, unended, once asked to give way; it reads a sound library otherwise.
TEST(LibraryPageCheck, GivesWayWhenAskedAndOtherwiseReadsEveryPage) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) { vantel::test::writeManyFiles(c, 2000); });
  ReadInterrupt giveWay;
  const AppDatabase::PageCheck sound = db->checkPages(&giveWay);
  EXPECT_TRUE(sound.ended);
  EXPECT_FALSE(sound.damage);

  ReadInterrupt asked;
  asked.ask();
  const AppDatabase::PageCheck stopped = db->checkPages(&asked);
  EXPECT_FALSE(stopped.ended);
  EXPECT_FALSE(stopped.damage) << stopped.damage->toStdString();  // an interrupted check is no finding

  // The connection is whole again afterwards: the next read is not interrupted.
  ReadInterrupt again;
  EXPECT_TRUE(db->checkPages(&again).ended);
  EXPECT_EQ(db->stats().files, 2000);
}

}  // namespace
