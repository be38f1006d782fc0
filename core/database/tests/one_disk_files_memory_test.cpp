#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"
#include "platform/heap_tuning.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ownAllocator = false;  // the sanitizers bring an allocator of their own
#else
constexpr bool ownAllocator = true;
#endif

long anonymousMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key) {
    if (key == "RssAnon:") {
      status >> kb;
      return kb / 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

}  // namespace

// The check of every file on two disks reads the whole file table on every reader at once, their caches and sorts
// freed once it is done. Freed is not given back: the heap kept them resident (0.1 GB on a million files, which put
// the library screen over its memory bound 30 s after the start, when the check runs).
TEST(OneDiskFilesMemory, TheCheckOfEveryFileGivesItsMemoryBack) {
  if (!ownAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
  HeapTuning::keepLargeBlocks();  // as the application sets it
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  // 500 projects, each file on both disks under another folder, one file of one project on the work disk only.
  constexpr qint64 perDisk = 150'000, perProject = perDisk / 500;
  db->queue().write([&](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('W', 'TRAVAIL'), ('B', 'SAUVEGARDE')");
    c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO project(name, folderName) SELECT printf('P-Projet-%03d', i), printf('P-Projet-%03d', i) FROM n");
    c.prepare(
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
         "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified, captureDate) "
         "SELECT d.v, d.folder || printf('P-Projet-%03d', i / ?2 % 500 + 1)"
         "   || printf('/2-RUSHS/2026-05-%02d_FX6_C1/C%06d.MP4', i % 28 + 1, i), i / ?2 % 500 + 1, 'video',"
         " 100000000 + i, '2026-05-01 10:00:00.000', '2026-05-01 10:00:00.000'"
         " FROM n, (SELECT 'W' AS v, 'VANTEL/' AS folder UNION ALL SELECT 'B', 'SAUVEGARDE/') d")
        .bind(perDisk, perProject)
        .run();
    c.execute(
        "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified) "
        "VALUES ('W', 'VANTEL/P-Projet-007/2-RUSHS/2026-05-02_FX6_C2/B001.MP4', 7, 'video', 1, "
        "'2026-05-02 10:00:00.000')");
  });
  db->queue().writeWithoutTransaction([](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
  const QSet<QString> expected{QStringLiteral("P-Projet-007")};
  // The first checks open the readers, one more each time they find all taken, and those stay: what a check holds
  // is measured once every reader is open.
  for (int i = 0; i < DatabaseQueue::maxReaders + 1; ++i) ASSERT_EQ(db->projectsWithOneDiskFiles({}), expected);
  HeapTuning::releaseFreePages();
  const long before = anonymousMiB();
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(db->projectsWithOneDiskFiles({}), expected);
    EXPECT_LE(anonymousMiB() - before, 32)
        << "check " << round << ": anonymous resident " << before << " MiB before, " << anonymousMiB() << " MiB after";
  }
}
