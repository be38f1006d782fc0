// Whether a project is on two disks, from what the library holds of its files: each present file must be at the
// same place inside the project folder on a second disk, wherever that folder lies on each disk.
#include "core/database/tests/library_fixture.h"
#include "core/events/backup_state.h"
#include "core/library/library.h"

#include <gtest/gtest.h>

using namespace fixture;

// Each case fills a fresh in-memory library, ties its rows to one project, then derives the state
// from three facts: the visible disks that hold the project, the archive disks, and whether some
// present file is on one disk alone.
TEST(ProjectCopies, AProjectIsOnTwoDisksOnlyWhenEachOfItsFilesIs) {
  struct File {
    const char* volume;
    const char* path;
    // A missing row is no copy and needs none either. S001.WAV on W with its B row missing gives
    // single, while S001.WAV missing on W with no other row leaves the project saved.
    bool missing = false;
  };
  const QList<File> firstCard{{"W", "VANTEL/P-Noces/2-RUSHS/2026-05-01_FX6_C1/A001.MP4"},
                              {"W", "VANTEL/P-Noces/2-RUSHS/2026-05-01_FX6_C1/A002.MP4"},
                              {"B", "SAUVEGARDE/P-Noces/2-RUSHS/2026-05-01_FX6_C1/A001.MP4"},
                              {"B", "SAUVEGARDE/P-Noces/2-RUSHS/2026-05-01_FX6_C1/A002.MP4"}};
  // Adding lists builds a new one, so firstCard keeps its four rows and no case sees the rows of
  // another.
  const auto with = [&](QList<File> more) { return firstCard + more; };
  const struct {
    const char* name;
    QList<File> files;
    // These volumes are left out of both the disk set and the one-disk query. The photo on W and T
    // is single with T hidden and saved with T shown.
    QSet<QString> hidden;
    BackupState state;
  } cases[] = {
      {"one card on the work and the backup disk", firstCard, {}, BackupState::saved},
      {"a second card on the work disk only",
       with({{"W", "VANTEL/P-Noces/2-RUSHS/2026-05-01_FX6_C2/B001.MP4"}}),
       {},
       BackupState::single},
      {"a file of the same name in another folder is no copy of it",
       {{"W", "P-Noces/2-RUSHS/C1/A001.MP4"}, {"B", "P-Noces/2-RUSHS/C2/A001.MP4"}},
       {},
       BackupState::single},
      {"two places on one disk are one disk",
       {{"W", "P-Noces/A001.MP4"}, {"W", "Ancien/P-Noces/A001.MP4"}},
       {},
       BackupState::single},
      {"the second copy of a file on a hidden team disk only",
       with({{"W", "VANTEL/P-Noces/7-PHOTOS/BRUTES/IMG_0001.CR3"}, {"T", "P-Noces/7-PHOTOS/BRUTES/IMG_0001.CR3"}}),
       {"T"},
       BackupState::single},
      {"the same team disk shown",
       with({{"W", "VANTEL/P-Noces/7-PHOTOS/BRUTES/IMG_0001.CR3"}, {"T", "P-Noces/7-PHOTOS/BRUTES/IMG_0001.CR3"}}),
       {},
       BackupState::saved},
      {"the backup copy of a file marked missing",
       with({{"W", "VANTEL/P-Noces/3-SONS/S001.WAV"}, {"B", "SAUVEGARDE/P-Noces/3-SONS/S001.WAV", true}}),
       {},
       BackupState::single},
      {"a file missing from every disk", with({{"W", "VANTEL/P-Noces/3-SONS/S001.WAV", true}}), {}, BackupState::saved},
      {"an archive disk holding a part of it",
       with({{"R", "P-Noces/2-RUSHS/2026-05-01_FX6_C2/B001.MP4"}}),
       {},
       BackupState::archived},
      {"the older copies a backup set aside on its disk",
       with({{"B", "SAUVEGARDE/P-Noces/_SUPPRIMES/2026-05-03_1012/2-RUSHS/2026-05-01_FX6_C1/A001.MP4"}}),
       {},
       BackupState::saved},
      {"a path that does not name the project's folder is a place of its own",
       {{"W", "Noces/A001.MP4"}, {"B", "Noces/A001.MP4"}, {"W", "X/A002.MP4"}, {"B", "Y/A002.MP4"}},
       {},
       BackupState::single},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<AppDatabase> db = Library::inMemory();
    for (const File& f : c.files) {
      // The last argument is the same for every row, so rows of a case differ by volume, path and
      // missing mark alone.
      const FileRecord row = addFile(*db, QString::fromUtf8(f.volume), QString::fromUtf8(f.path), 1000);
      // Inside this lambda c is the connection and hides the case of the outer loop. The values
      // are bound in the order of the question marks: project, missing, id.
      db->queue().write([&](DatabaseConnection& c) {
        // Files outside a "P-" folder are the project's too when the library says so.
        c.prepare("UPDATE file SET projectID = ?, missing = ? WHERE id = ?")
            .bind(AppDatabase::projectID(c, QStringLiteral("P-Noces")), f.missing, *row.id)
            .run();
      });
    }
    // This is a copy of the set, and an empty one if the project has no entry, so the subtraction
    // below leaves the library's answer as it was.
    QSet<QString> disks = db->projectVolumes().value(QStringLiteral("P-Noces"));
    disks.subtract(c.hidden);
    // Taking the hidden volumes out of the disk set is not enough. With T hidden, W and B still
    // make two disks, and this flag alone tells that the photo is on W only.
    const bool oneDiskFiles = db->projectsWithOneDiskFiles(c.hidden).contains(QStringLiteral("P-Noces"));
    // R stands as the one archive disk. Its case expects archived although B001.MP4 lies on R and
    // nowhere else, so an archive disk ranks before the count of copies.
    EXPECT_EQ(BackupStates::of(disks, {QStringLiteral("R")}, oneDiskFiles), c.state);
  }
}
