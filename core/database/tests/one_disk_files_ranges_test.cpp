// The check of each project's files on two disks cuts the projects into many ranges read on several connections in
// turn: a project is never cut, and no range is read twice or left out, whatever the projects' sizes.
#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/database/tests/one_disk_files_library.h"
#include "core/library/library.h"
#include "platform/heap_tuning.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct Project {
  int files;              // on the work and the backup disk each
  bool oneDisk;           // with one more file on the work disk only
  bool teamOnly = false;  // with one more file on the work disk and on the hidden team disk only
};

}  // namespace

TEST(OneDiskFilesRanges, ProjectsOfVeryDifferentSizesGiveTheSameSet) {
  const struct {
    const char* name;
    std::vector<Project> projects;
  } cases[] = {
      {"one project of most files, first, its last file on one disk",
       {{20000, true}, {1, false}, {1, true}, {2, false}, {3, false}, {1, false}, {500, false}, {1, true}}},
      {"the big project last, tiny ones before it",
       {{1, true}, {1, false}, {1, false}, {1, false}, {2, true}, {1, false}, {1, false}, {20000, true}}},
      {"many tiny projects around two big ones, none on one disk",
       {{1, false}, {8000, false}, {1, false}, {1, false}, {1, false}, {8000, false}, {1, false}, {1, false}}},
      {"every project on one disk",
       {{3000, true}, {1, true}, {700, true}, {1, true}, {1, true}, {12000, true}, {1, true}, {40, true}}},
      {"a file whose second copy is on a hidden team disk, in a tiny project amid big ones",
       {{9000, false}, {1, false, true}, {9000, false}, {2, true}, {9000, false, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
    QSet<QString> expected;
    db->queue().write([&](DatabaseConnection& w) {
      w.execute("INSERT INTO volume (uuid, name) VALUES ('W', 'TRAVAIL'), ('B', 'SAUVEGARDE'), ('T', 'EQUIPE')");
      for (size_t i = 0; i < c.projects.size(); ++i) {
        const Project& p = c.projects[i];
        const QString name = QStringLiteral("P-Projet-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        const qint64 id = AppDatabase::projectID(w, name);
        w.prepare(
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
             "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified) "
             "SELECT d.v, d.folder || ?2 || printf('/2-RUSHS/C%06d.MP4', i), ?3, 'video', 1000 + i,"
             " '2026-05-01 10:00:00.000'"
             " FROM n, (SELECT 'W' AS v, 'VANTEL/' AS folder UNION ALL SELECT 'B', 'SAUVEGARDE/') d")
            .bind(qint64(p.files), name, id)
            .run();
        const auto add = [&](const char* volume, const QString& path) {
          w.prepare(
               "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified) "
               "VALUES (?, ?, ?, 'video', 1, '2026-05-02 10:00:00.000')")
              .bind(QString::fromUtf8(volume), path, id)
              .run();
        };
        if (p.oneDisk) add("W", QStringLiteral("VANTEL/%1/2-RUSHS/ZZ-SEUL.MP4").arg(name));
        if (p.teamOnly) {
          add("W", QStringLiteral("VANTEL/%1/7-PHOTOS/IMG_0001.CR3").arg(name));
          add("T", QStringLiteral("%1/7-PHOTOS/IMG_0001.CR3").arg(name));
        }
        if (p.oneDisk || p.teamOnly) expected << name;
      }
    });
    QSet<QString> shown;
    for (size_t i = 0; i < c.projects.size(); ++i)
      if (c.projects[i].oneDisk) shown << QStringLiteral("P-Projet-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    // Once more than the readers, so the later checks find every reader open and read on all of them.
    for (int round = 0; round <= DatabaseQueue::maxReaders; ++round) {
      ASSERT_EQ(db->projectsWithOneDiskFiles({QStringLiteral("T")}), expected) << "round " << round;
      ASSERT_EQ(db->projectsWithOneDiskFiles({}), shown) << "round " << round;
    }
  }
}

// Each connection sorted a quarter of the table at once, with its whole cache beside it: on a million files the
// check put the library screen 55–94 MB over what it held before, past its memory bound, 30 s after the start.
TEST(OneDiskFilesRanges, TheCheckHoldsLittleMemoryAtOnce) {
  if (!oneDiskFiles::ownAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
  HeapTuning::keepLargeBlocks();  // as the application sets it
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  constexpr qint64 perDisk = 300'000;
  oneDiskFiles::seed(*db, perDisk);
  const QSet<QString> expected{QStringLiteral("P-Projet-007")};
  // Every reader opened first, and its cache filled: what the check adds at its peak is measured after.
  for (int i = 0; i < DatabaseQueue::maxReaders + 1; ++i) ASSERT_EQ(db->projectsWithOneDiskFiles({}), expected);
  for (int round = 1; round <= 2; ++round) {
    {
      std::ofstream reset("/proc/self/clear_refs");
      reset << "5";
      reset.close();
      if (!reset) GTEST_SKIP() << "the peak resident size cannot be reset here";
    }
    const long before = oneDiskFiles::statusMiB("VmRSS:");
    ASSERT_EQ(db->projectsWithOneDiskFiles({}), expected);
    const long peak = oneDiskFiles::statusMiB("VmHWM:");
    EXPECT_LE(peak - before, 32) << "check " << round << ": " << before << " MiB resident before, peak " << peak;
  }
}
