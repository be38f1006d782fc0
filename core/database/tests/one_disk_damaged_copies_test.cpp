// A copy a disk check found bad is no copy: a file whose other copies are on one disk leaves its project on one disk
// for the backups and projects screens.
#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"

#include <gtest/gtest.h>

#include <vector>

// Each case builds a fresh in-memory library, writes one project's file rows and the rows of its
// damaged copies in a single write, then asks whether the project is among those with files on one
// disk. A single file with fewer than two sound copies is enough: in the first case MVI_1004 keeps
// only N while MVI_1005 keeps three, and the project is still found.
TEST(OneDiskDamagedCopies, ACopyFoundBadDoesNotCountAsOneOfTheTwo) {
  struct File {
    const char* path;
    std::vector<const char*> volumes;
  };
  const struct {
    const char* name;
    std::vector<File> files;
    // Matched by volume and path together: with MVI_1002 bad on S, MVI_1004 still counts its copy
    // on S, and MVI_1002 keeps N and T.
    std::vector<std::pair<const char*, const char*>> damaged;  // volume, file
    bool oneDisk;
  } cases[] = {
      {"the bad copy and one sound one",
       {{"2-RUSHS/MVI_1004.MP4", {"N", "S"}}, {"2-RUSHS/MVI_1005.MP4", {"N", "S", "T"}}},
       {{"S", "2-RUSHS/MVI_1004.MP4"}},
       true},
      {"the bad copy alone", {{"2-RUSHS/MVI_1004.MP4", {"S"}}}, {{"S", "2-RUSHS/MVI_1004.MP4"}}, true},
      {"every copy bad",
       {{"2-RUSHS/MVI_1004.MP4", {"N", "S"}}},
       {{"N", "2-RUSHS/MVI_1004.MP4"}, {"S", "2-RUSHS/MVI_1004.MP4"}},
       true},
      {"the bad copy and two sound ones",
       {{"2-RUSHS/MVI_1004.MP4", {"N", "S", "T"}}},
       {{"S", "2-RUSHS/MVI_1004.MP4"}},
       false},
      {"another file found bad on that disk",
       {{"2-RUSHS/MVI_1004.MP4", {"N", "S"}}, {"2-RUSHS/MVI_1002.MP4", {"N", "S", "T"}}},
       {{"S", "2-RUSHS/MVI_1002.MP4"}},
       false},
      {"nothing found bad", {{"2-RUSHS/MVI_1004.MP4", {"N", "S"}}}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto db = Library::inMemory();
    // With no drive known for any volume, N, S and T each count as a disk of their own, so only
    // the damage decides the result.
    db->setPhysicalDisksSource([] { return QHash<QString, QString>(); });
    db->queue().write([&](DatabaseConnection& w) {
      w.execute("INSERT INTO volume (uuid, name) VALUES ('N', 'NOUVEAU'), ('S', 'SAUVEGARDE'), ('T', 'TRAVAIL')");
      const qint64 id = AppDatabase::projectID(w, QStringLiteral("P-Film"));
      for (const File& f : c.files)
        for (const char* volume : f.volumes)
          w.prepare(
               "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified) "
               "VALUES (?, ?, ?, 'video', 1, '2026-05-02 10:00:00.000')")
              .bind(QString::fromUtf8(volume), QStringLiteral("P-Film/") + QString::fromUtf8(f.path), id)
              .run();
      // The path takes the same P-Film/ prefix as the file rows, or the damage would match no
      // copy.
      for (const auto& [volume, path] : c.damaged)
        w.prepare(
             "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since) "
             "VALUES (?, ?, '0123456789abcdef', 0, '2027-01-02 17:00:00.000')")
            .bind(QString::fromUtf8(volume), QStringLiteral("P-Film/") + QString::fromUtf8(path))
            .run();
    });
    // No sound copy at all counts as one disk too, as when N and S are both bad.
    EXPECT_EQ(db->projectsWithOneDiskFiles({}).contains(QStringLiteral("P-Film")), c.oneDisk);
  }
}
