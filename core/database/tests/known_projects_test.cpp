/*
 * Fills an in-memory library with files on two disks and checks that read folds them into one row
 * for each pair of project folder and disk.
 */
#include "core/database/known_projects.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Orders by folder, then disk, so the comparison doesn't depend on the order read returns; no two
// expected rows share both keys, so their order is fixed.
QList<KnownProjects::Row> sorted(QList<KnownProjects::Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::tie(a.folder, a.volumeUUID) < std::tie(b.folder, b.volumeUUID);
  });
  return rows;
}

}  // namespace

TEST(KnownProjects, OneRowPerProjectAndDiskWithTheDisksLabel) {
  const auto db = Library::inMemory();
  EXPECT_TRUE(KnownProjects::read(*db).isEmpty());
  fixture::addFile(*db, QStringLiteral("U1"), QStringLiteral("P-Mariage/2-RUSHS/C0001.MP4"), 10);
  fixture::addFile(*db, QStringLiteral("U1"), QStringLiteral("P-Mariage/2-RUSHS/C0002.MP4"), 10);
  fixture::addFile(*db, QStringLiteral("U2"), QStringLiteral("P-Mariage/2-RUSHS/C0001.MP4"), 10);
  fixture::addFile(*db, QStringLiteral("U2"), QStringLiteral("P-Foret/7-PHOTOS/IMG_0001.JPG"), 10);
  fixture::addFile(*db, QStringLiteral("U2"), QStringLiteral("vrac.txt"), 10);  // in no project
  db->setVolumeLabel(QStringLiteral("U2"), QStringLiteral("SAUVEGARDE"));
  // A file marked missing still counts.
  db->queue().write([](DatabaseConnection& c) { c.prepare("UPDATE file SET missing = 1").run(); });

  // Five files give three rows: the two P-Mariage clips on U1 fold into one, and vrac.txt gives
  // none. U1 was given no label, so its uuid is expected, which addFile also stored as the
  // volume's name.
  EXPECT_EQ(sorted(KnownProjects::read(*db)),
            (QList<KnownProjects::Row>{
                {QStringLiteral("P-Foret"), QStringLiteral("U2"), QStringLiteral("SAUVEGARDE")},
                {QStringLiteral("P-Mariage"), QStringLiteral("U1"), QStringLiteral("U1")},
                {QStringLiteral("P-Mariage"), QStringLiteral("U2"), QStringLiteral("SAUVEGARDE")},
            }));
}
