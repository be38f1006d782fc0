// A checked project's backup follows its work disk, except where that would set aside a copy that is still the
// card's for one that is not, or put a copy a disk check found bad in place of the backup's.
#include "app/backups/checked_projects.h"
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/database/database_migrator.h"
#include "core/database/schema.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

namespace {

// The two paths stand for the two situations tested: the clip has a digest recorded from the card,
// the edit file has none and may change on purpose.
const QString clip = QStringLiteral("2-RUSHS/MVI_1004.MP4");
const QString edit = QStringLiteral("1-PROJET/montage.prproj");
// Must stay longer than 10 bytes, since the tests cut it with left(10) to get a shortened copy.
const QByteArray card = "the clip as the card gave it, every byte";

// Gives the digest in the hexadecimal form that the tests hand to CheckedProjects::run() as the
// card's record.
QString digest(const QByteArray& bytes) {
  XXH64Hasher h;
  h.update(bytes);
  return xxh64Hex(h.finalize());
}

// Writes the file and dates it `age` seconds back, so that a younger copy on the work disk reads as changed.
void put(const QString& path, const QByteArray& bytes, int age) {
  // A failed ASSERT returns from this helper alone and needs it to return void; the test that
  // called it goes on, already marked as failed.
  ASSERT_TRUE(vantel::test::writeFile(path, bytes));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // The date is set after the content is written, since writing would set it to the present again;
  // setFileTime() also needs the file to be open.
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime));
}

// What the backup disk's "_SUPPRIMES" holds, whatever the stamp.
QStringList setAside(const QString& project) {
  // The bare file names are kept, so the stamped folders in between don't matter. A project
  // without this folder gives an empty list, which is what a held file expects.
  QStringList files;
  QDirIterator it(project + QStringLiteral("/_SUPPRIMES"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QFileInfo(it.next()).fileName();
  return files;
}

}  // namespace

TEST(CheckedProjectsHeldBack, AChangedFileReplacesTheBackupOnlyWhenThatLosesNoCardCopy) {
  // A static value shared by the whole process, so each test that runs a sync sets it for itself
  // instead of relying on another having run first.
  ProjectSync::settle = std::chrono::milliseconds(1);
  // Turns "the clip…" into "the Xlip…": the length is the same, so the size can't give the change
  // away.
  const QByteArray flipped = QByteArray(card).replace(4, 1, "X");
  const QByteArray truncated = card.left(10);
  const struct {
    const char* name;
    QString path;
    QByteArray work, backup;
    bool cardKnown;  // the import recorded the card's digest for the path
    bool damaged;    // a check of the work disk found its copy bad
    // False means the backup keeps its bytes and the path is reported as held back; true means the
    // work disk's bytes take its place and the old ones are set aside.
    bool replaced;
  } cases[] = {
      {"cut short on the work disk, the backup the card's", clip, truncated, card, true, false, false},
      {"one byte changed on the work disk, the backup the card's", clip, flipped, card, true, false, false},
      {"found bad by a check, the backup the card's", clip, truncated, card, true, true, false},
      {"found bad by a check, no card behind it", edit, "project v2 but rotten", "project v1", false, true, false},
      {"changed on purpose, no card behind it", edit, "project v2, longer", "project v1", false, false, true},
      {"the card's again on the work disk, the backup bad", clip, card, truncated, true, true, true},
      {"neither copy the card's: the work disk's is followed", clip, flipped, truncated, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir work, backup;
    ASSERT_TRUE(work.isValid() && backup.isValid());
    const QString source = work.filePath(QStringLiteral("P-Film"));
    const QString copy = backup.filePath(QStringLiteral("P-Film"));
    // The backup is dated 600 seconds back and the work copy 60, so the work copy is newer in
    // every case. The date thus can't explain why some are replaced and others held.
    put(copy + u'/' + c.path, c.backup, 600);
    put(source + u'/' + c.path, c.work, 60);
    CopyCoordinator copies(2);
    const CheckedProjects::Outcome out = CheckedProjects::run(
        {{QStringLiteral("P-Film"), source}}, Destination{QStringLiteral("NOUVEAU-1"), backup.path()},
        QStringLiteral("NOUVEAU"), copies, {}, {},
        [&](const QString&) {
          // Keyed by the path inside the project, without "P-Film/", like the set of damaged
          // copies given by the last callback. An empty table means that no card stands behind the
          // file.
          return c.cardKnown ? QHash<QString, QString>{{c.path, digest(card)}} : QHash<QString, QString>();
        },
        {}, [&](const CheckedProjects::Entry&) { return c.damaged ? QSet<QString>{c.path} : QSet<QString>(); });
    EXPECT_EQ(vantel::test::readFile(copy + u'/' + c.path), c.replaced ? c.work : c.backup);
    // A replaced backup is moved to _SUPPRIMES, not lost. For a held file the folder must be
    // empty: nothing was moved and then put back.
    EXPECT_EQ(setAside(copy), c.replaced ? QStringList{QFileInfo(c.path).fileName()} : QStringList());
    EXPECT_EQ(out.heldBack.value(QStringLiteral("P-Film")), c.replaced ? QStringList() : QStringList{c.path});
    EXPECT_EQ(out.copied, c.replaced ? 1 : 0);
    // A file held back is told through heldBack alone; counting it as a failure too would announce
    // a copy error that didn't happen.
    EXPECT_TRUE(out.failures.isEmpty());
  }
}

TEST(CheckedProjectsHeldBack, TheOtherFilesOfAProjectWithAHeldFileAreStillBackedUp) {
  ProjectSync::settle = std::chrono::milliseconds(1);
  QTemporaryDir work, backup;
  ASSERT_TRUE(work.isValid() && backup.isValid());
  const QString source = work.filePath(QStringLiteral("P-Film"));
  const QString copy = backup.filePath(QStringLiteral("P-Film"));
  put(copy + u'/' + clip, card, 600);
  // The held file: 10 bytes on the work disk against the whole clip on the backup, with the card's
  // digest matching the backup.
  put(source + u'/' + clip, card.left(10), 60);
  put(source + QStringLiteral("/2-RUSHS/MVI_1005.MP4"), "a new clip", 60);
  // An empty folder has no file to bring it along, so it reaches the backup only if folders are
  // made for themselves.
  ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/5-EXPORTS")));
  CopyCoordinator copies(2);
  const CheckedProjects::Outcome out =
      CheckedProjects::run({{QStringLiteral("P-Film"), source}},
                           Destination{QStringLiteral("NOUVEAU-1"), backup.path()}, QStringLiteral("NOUVEAU"), copies,
                           {}, {}, [&](const QString&) {
                             // The new clip has no recorded digest. That must not hold it: the
                             // backup has no copy of it that could be lost.
                             return QHash<QString, QString>{{clip, digest(card)}};
                           });
  EXPECT_EQ(vantel::test::readFile(copy + u'/' + clip), card);
  EXPECT_EQ(vantel::test::readFile(copy + QStringLiteral("/2-RUSHS/MVI_1005.MP4")), QByteArray("a new clip"));
  EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/5-EXPORTS")).isDir());
  // Just MVI_1005 is counted; neither the held clip nor the folder adds to it.
  EXPECT_EQ(out.copied, 1);
  EXPECT_EQ(out.heldBack.value(QStringLiteral("P-Film")), QStringList{clip});
}

TEST(CheckedProjectsHeldBack, TheDamagedCopiesOfAProjectFolderAreThoseOfItsOwnDisk) {
  DatabaseMigrator schema;
  Schema::registerCatalogue(schema);
  Schema::registerDamagedCopies(schema);
  const auto db = AppDatabase::inMemory(schema);
  // The first two rows are the expected ones, one readable and one not. The others each miss by
  // one thing: a folder whose name merely begins with P-Film, a P-Film at the root instead of
  // under 2026, and another volume.
  db->queue().write([](DatabaseConnection& w) {
    w.execute(
        "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since) VALUES"
        " ('S1', '2026/P-Film/2-RUSHS/MVI_1002.MP4', 'a', 0, '2027-01-02 17:00:00.000'),"
        " ('S1', '2026/P-Film/2-RUSHS/MVI_1004.MP4', 'b', 1, '2027-01-02 17:00:00.000'),"
        " ('S1', '2026/P-Film 2/2-RUSHS/MVI_1009.MP4', 'c', 0, '2027-01-02 17:00:00.000'),"
        " ('S1', 'P-Film/2-RUSHS/MVI_1010.MP4', 'd', 0, '2027-01-02 17:00:00.000'),"
        " ('N1', '2026/P-Film/2-RUSHS/MVI_1003.MP4', 'e', 0, '2027-01-02 17:00:00.000')");
  });
  // Each place ties a volume's UUID to its mount root, which is how a folder's absolute path is
  // turned into the UUID and relative path that the table stores.
  const QList<CheckedProjects::Place> places{{QStringLiteral("N1"), QStringLiteral("/media/u/NOUVEAU")},
                                             {QStringLiteral("S1"), QStringLiteral("/media/u/SAUVEGARDE")}};
  // The root of S1 is taken off, leaving "2026/P-Film"; the rows below that folder come back with
  // it removed too, in the form CheckedProjects::run() expects from its last callback.
  EXPECT_EQ(CheckedProjects::damagedBelow(*db, QStringLiteral("/media/u/SAUVEGARDE/2026/P-Film"), places),
            (QSet<QString>{QStringLiteral("2-RUSHS/MVI_1002.MP4"), QStringLiteral("2-RUSHS/MVI_1004.MP4")}));
  // This folder is under neither place, so no volume can be named for it and the answer is an
  // empty set, even though its end, "2026/P-Film", matches rows of both disks.
  EXPECT_TRUE(CheckedProjects::damagedBelow(*db, QStringLiteral("/media/u/AUTRE/2026/P-Film"), places).isEmpty());
}
