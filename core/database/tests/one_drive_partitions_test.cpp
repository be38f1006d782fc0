// Two partitions of one drive are one copy: a project whose files are on both is on one disk for the backups and
// projects screens, as for the import and the card checks. A drive failing loses both.
#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Each case opens a new library in a temporary folder, tells it which drive each volume is on, and
// records the same files on several volumes. The one project is then looked up twice, with every
// volume counted and with B left out, so the same rows show both the grouping by drive and the
// effect of a hidden disk.
TEST(OneDrivePartitions, APartitionOfTheSameDriveIsNoSecondCopy) {
  struct File {
    const char* path;
    std::vector<const char*> volumes;
  };
  const struct {
    const char* name;
    std::vector<File> files;
    bool oneDisk;
    bool oneDiskWithoutB;  // B's copies counted for nothing (a hidden disk)
  } cases[] = {
      {"every file on the two partitions of one drive",
       {{"2-RUSHS/C0001.MP4", {"P1", "P2"}}, {"2-RUSHS/C0002.MP4", {"P1", "P2"}}},
       true,
       true},
      {"one file on the two partitions, the others on a partition and another drive",
       {{"2-RUSHS/C0001.MP4", {"P1", "B"}}, {"2-RUSHS/C0002.MP4", {"P1", "P2"}}},
       true,
       true},
      {"every file on a partition and on another drive", {{"2-RUSHS/C0001.MP4", {"P2", "B"}}}, false, true},
      {"every file on both partitions and on another drive", {{"2-RUSHS/C0001.MP4", {"P1", "P2", "B"}}}, false, true},
      {"two volumes whose drive this session never saw", {{"2-RUSHS/C0001.MP4", {"X", "Y"}}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the library, so the folder is removed only after the library is closed.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
    // P1 and P2 share a drive, so a file on both has one copy; P1 and B make two. X and Y are
    // absent from the map and must count as separate disks, not as one unknown drive.
    db->setPhysicalDisksSource([] {
      return QHash<QString, QString>{{"P1", "/sys/devices/sdb"}, {"P2", "/sys/devices/sdb"}, {"B", "/sys/devices/sdc"}};
    });
    db->queue().write([&](DatabaseConnection& w) {
      w.execute(
          "INSERT INTO volume (uuid, name) VALUES ('P1', 'TRAVAIL'), ('P2', 'SAUVEGARDE'), ('B', 'DISQUE-B'),"
          " ('X', 'X'), ('Y', 'Y')");
      const qint64 id = AppDatabase::projectID(w, QStringLiteral("P-Tournage"));
      for (const File& f : c.files)
        for (const char* volume : f.volumes)
          w.prepare(
               "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified) "
               "VALUES (?, ?, ?, 'video', 1, '2026-05-02 10:00:00.000')")
              .bind(QString::fromUtf8(volume), QStringLiteral("VANTEL/P-Tournage/") + QString::fromUtf8(f.path), id)
              .run();
    });
    EXPECT_EQ(db->projectsWithOneDiskFiles({}).contains(QStringLiteral("P-Tournage")), c.oneDisk);
    // Leaving B out turns P2 and B from two drives into one, and P1, P2 and B likewise, while X
    // and Y stay two.
    EXPECT_EQ(db->projectsWithOneDiskFiles({QStringLiteral("B")}).contains(QStringLiteral("P-Tournage")),
              c.oneDiskWithoutB);
  }
}
