// The start's reads of the whole library give way to a copy that starts: asked to, each stops where it is, in the
// middle of its walk of the file, and tells nothing of what it did not read.
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/read_interrupt.h"
#include "core/library/library.h"
#include "tests/support/held_reads.h"
#include "tests/support/test_support.h"

#include <QFileInfo>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

// 24,000 files in 40 projects, each file on the work disk W and, but for one project's last, on the backup disk B.
void seedProjects(const QString& path) {
  const auto db = Library::open(path);
  db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('W', 'TRAVAIL'), ('B', 'SAUVEGARDE')");
    for (int p = 0; p < 40; ++p) {
      const QString name = QStringLiteral("P-Tournage-%1").arg(p);
      const qint64 project = AppDatabase::projectID(c, name);
      for (int i = 0; i < 300; ++i) {
        const QString inside = name + QStringLiteral("/2-RUSHS/Un dossier au nom assez long/A%1.MOV").arg(i);
        for (const char* volume : {"W", "B"}) {
          if (p == 7 && i == 299 && QLatin1String(volume) == QLatin1String("B")) continue;
          c.prepare(
               "INSERT INTO file (volumeUUID, relativePath, projectID, kind, size, modified) "
               "VALUES (?, ?, ?, 'video', 1, '2026-05-01 10:00:00.000')")
              .bind(QString::fromLatin1(volume), QStringLiteral("VANTEL/") + inside, project)
              .run();
        }
      }
    }
  });
}

struct Outcome {
  bool ended = false;
  bool saidSomething = false;  // a damage, or a project on one disk
};

TEST(WholeLibraryReads, StopWhereTheyAreWhenAskedToGiveWayAndReadSoundOtherwise) {
  const QString path = vantel::test::makeTempDir(QStringLiteral("giveway")) + QStringLiteral("/vantel.sqlite");
  vantel::test::HeldReads reads;
  seedProjects(path);
  const long pages = long(QFileInfo(path).size() / 4096);
  ASSERT_GT(pages, 1000);

  struct Case {
    const char* what;
    std::function<Outcome(const AppDatabase&, ReadInterrupt*)> read;
    bool findsSomething;  // read whole
  };
  const QList<Case> cases = {
      {"the check of every page",
       [](const AppDatabase& db, ReadInterrupt* stop) {
         const AppDatabase::PageCheck check = db.checkPages(stop);
         return Outcome{check.ended, check.damage.has_value()};
       },
       false},
      {"the check of each project's files on two disks",
       [](const AppDatabase& db, ReadInterrupt* stop) {
         const std::optional<QSet<QString>> found = db.projectsWithOneDiskFiles({}, stop);
         return Outcome{found.has_value(), found && !found->isEmpty()};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // A library just opened: nothing of it in its connections' caches yet.
      const auto db = Library::open(path);
      ReadInterrupt stop;
      reads.holdAfter(pages / 8);
      Outcome cut;
      std::thread reader([&] { cut = c.read(*db, &stop); });
      const bool held = reads.waitUntilHeld();
      stop.ask();  // a card's copy starts
      reads.release();
      reader.join();
      ASSERT_TRUE(held);
      EXPECT_FALSE(cut.ended);
      EXPECT_FALSE(cut.saidSomething);
      // Read on, it would have read most of the file.
      EXPECT_LT(reads.readsAfterRelease(), pages / 20) << "of " << pages << " pages";
    }
    reads.holdAfter(-1);
    {
      const auto db = Library::open(path);
      ReadInterrupt stop;
      const Outcome whole = c.read(*db, &stop);
      EXPECT_TRUE(whole.ended);
      EXPECT_EQ(whole.saidSomething, c.findsSomething);
    }
  }
}

// An ask that lands once the check has looked at its flag, but before SQLite starts the statement that walks the
// file, is kept: SQLite clears a connection's interrupt when a statement starts on it while none runs. Here the
// library's tables changed since the reader last read them, so SQLite reads the file, then readies the check's
// statement again and starts it anew: the ask comes during that first read.
TEST(WholeLibraryReads, TheCheckOfEveryPageGivesWayWhenAskedJustBeforeItsStatementStarts) {
  const QString path = vantel::test::makeTempDir(QStringLiteral("giveway-start")) + QStringLiteral("/vantel.sqlite");
  vantel::test::HeldReads reads;
  seedProjects(path);
  const long pages = long(QFileInfo(path).size() / 4096);
  const auto db = Library::open(path);
  // The reader that the check takes next knows the library's tables.
  db->queue().read([](DatabaseConnection& c) { c.prepare("SELECT count(*) FROM file").step(); });

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "CREATE TABLE later (x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  reads.holdAfter(0);
  ReadInterrupt stop;
  AppDatabase::PageCheck check;
  std::thread reader([&] { check = db->checkPages(&stop); });
  const bool held = reads.waitUntilHeld();
  stop.ask();  // a card's copy starts
  reads.release();
  reader.join();
  ASSERT_TRUE(held);
  EXPECT_FALSE(check.ended);
  EXPECT_FALSE(check.damage.has_value());
  // The ask lost, the walk of the file would go on to its end before anything else looks at the flag.
  EXPECT_LT(reads.readsAfterRelease(), pages / 20) << "of " << pages << " pages";
}

}  // namespace
