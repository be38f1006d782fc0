#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/database/tests/one_disk_files_library.h"
#include "core/library/library.h"
#include "platform/heap_tuning.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The check of every file on two disks reads the whole file table on every reader at once, their caches and sorts
// freed once it is done. Freed is not given back: the heap kept them resident (0.1 GB on a million files, which put
// the library screen over its memory bound 30 s after the start, when the check runs).
TEST(OneDiskFilesMemory, TheCheckOfEveryFileGivesItsMemoryBack) {
  if (!oneDiskFiles::ownAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
  HeapTuning::keepLargeBlocks();  // as the application sets it
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  // 500 projects, each file on both disks under another folder, one file of one project on the work disk only.
  constexpr qint64 perDisk = 150'000;
  oneDiskFiles::seed(*db, perDisk);
  const QSet<QString> expected{QStringLiteral("P-Projet-007")};
  // The first checks open the readers, one more each time they find all taken, and those stay: what a check holds
  // is measured once every reader is open.
  for (int i = 0; i < DatabaseQueue::maxReaders + 1; ++i) ASSERT_EQ(db->projectsWithOneDiskFiles({}), expected);
  HeapTuning::releaseFreePages();
  const long before = oneDiskFiles::statusMiB("RssAnon:");
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(db->projectsWithOneDiskFiles({}), expected);
    EXPECT_LE(oneDiskFiles::statusMiB("RssAnon:") - before, 32)
        << "check " << round << ": anonymous resident " << before << " MiB before, "
        << oneDiskFiles::statusMiB("RssAnon:") << " MiB after";
  }
}
