/*
 * Tests how one library is published to a shared folder and merged from there into another. The
 * merge tests fill the publishing library with SQL, call IndexShare::publish and receive, and then
 * read the receiving library back through count or look at the folders. Files get new identifiers
 * on arrival, so several expectations turn on a pair of published and local identifiers, such as
 * 12 and 40. The remaining tests spoil the published copy, offer odd thumbnail names, or mount a
 * disk that refuses to flush, and check what is refused and what stays behind.
 */
#include "common/vantel_error.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/index_share.h"
#include "core/library/library.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

void run(AppDatabase& db, const char* sql) {
  db.queue().write([&](DatabaseConnection& c) { c.execute(sql); });
}

// Gives the first column of the first row, so it serves for any integer, not just for counts: one
// test below fetches an identifier with it. The query must be one that yields a row.
qint64 count(AppDatabase& db, const char* sql) {
  return db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare(sql);
    q.step();
    return q.int64(0);
  });
}

// A published library with one disk scanned later than ours, a project and two files, one of them keyworded.
void fillPeer(AppDatabase& peer) {
  run(peer,
      "INSERT INTO volume (uuid, name, lastScan) VALUES ('net:serveur/rushes', 'Rushes central', "
      "'2026-12-20 10:00:00.000')");
  run(peer, "INSERT INTO project (name, folderName) VALUES ('Mariage', 'P-Mariage')");
  // Identifiers 12 and 13 are written out, so that they can be told from the ones the receiving
  // library assigns. The projectID 1 holds because the project inserted just before is the first
  // in a fresh library.
  run(peer,
      "INSERT INTO file (id, volumeUUID, relativePath, projectID, kind, size, modified) VALUES "
      "(12, 'net:serveur/rushes', 'A/C0001.MP4', 1, 'video', 100, '2026-12-19 09:00:00.000'),"
      "(13, 'net:serveur/rushes', 'A/C0002.MP4', 1, 'video', 200, '2026-12-19 09:01:00.000')");
  run(peer, "INSERT INTO keyword (text) VALUES ('mariée')");
  run(peer, "INSERT INTO fileKeyword (fileID, keywordID) VALUES (12, 1)");
}

}  // namespace

// The published library is merged once: its files, project and keyword arrive, a second reception adds nothing,
// and a thumbnail is copied under the local identifier of its file.
TEST(IndexShare, ReceivesPublishedFilesOnceAndRenamesThumbnails) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("share"));
  auto peer = Library::open(dir + QStringLiteral("/central/vantel.sqlite"));
  fillPeer(*peer);
  const QString peerThumbs = dir + QStringLiteral("/central/Thumbnails");
  // The slash in the volume identifier net:serveur/rushes is written %2F, which keeps the
  // thumbnail's name a single path component. The 12 in it is the published identifier of the
  // file.
  ASSERT_TRUE(vantel::test::writeFile(peerThumbs + QStringLiteral("/net:serveur%2Frushes_12_0.heic"), "image"));
  const QString share = IndexShare::publish(*peer, peerThumbs, dir + QStringLiteral("/reseau"));
  EXPECT_EQ(share, dir + QStringLiteral("/reseau/Vantel-Partage"));
  EXPECT_FALSE(QFileInfo::exists(share + QStringLiteral("/vantel.sqlite.part")));
  // The first folder holds no publication and is passed over. What comes back is the folder that
  // contains Vantel-Partage, one level below the second folder given, not the share itself.
  EXPECT_EQ(IndexShare::find({dir + QStringLiteral("/vide"), dir}), dir + QStringLiteral("/reseau"));

  auto local = Library::open(dir + QStringLiteral("/poste/vantel.sqlite"));
  run(*local, "INSERT INTO volume (uuid, name) VALUES ('local', 'Local')");
  // Thirty-nine local files take the identifiers 1 to 39, so the first one received becomes 40.
  // Identifier 12 already belongs to a local file, and a thumbnail copied without renaming would
  // carry that file's number.
  for (int i = 0; i < 39; ++i)
    local->queue().write([&](DatabaseConnection& c) {
      c.prepare(
           "INSERT INTO file (volumeUUID, relativePath, kind, size, modified) VALUES ('local', ?, 'video', 1, "
           "'2026-01-01 00:00:00.000')")
          .bind(QString::number(i))
          .run();
    });
  const QString thumbs = dir + QStringLiteral("/poste/Thumbnails");
  EXPECT_EQ(IndexShare::receive(share, *local, thumbs), 2);
  EXPECT_EQ(count(*local,
                  "SELECT count(*) FROM file f JOIN project p ON p.id = f.projectID "
                  "WHERE p.folderName = 'P-Mariage'"),
            2);
  EXPECT_EQ(count(*local,
                  "SELECT count(*) FROM fileKeyword fk JOIN file f ON f.id = fk.fileID "
                  "WHERE f.relativePath = 'A/C0001.MP4'"),
            1);
  const qint64 localID = count(*local, "SELECT id FROM file WHERE relativePath = 'A/C0001.MP4'");
  // Published file 12 is local file 40, and its thumbnail must follow:
  // net:serveur%2Frushes_12_0.heic arrives as net:serveur%2Frushes_40_0.heic.
  EXPECT_EQ(localID, 40);
  EXPECT_EQ(vantel::test::readFile(thumbs + QStringLiteral("/net:serveur%2Frushes_40_0.heic")), "image");
  EXPECT_EQ(QDir(thumbs).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(IndexShare::receive(share, *local, thumbs), 0);
}

// A published library that is damaged or not shaped like ours is refused before the local library changes.
// A publication that cannot be written says why in French, not in SQLite's English.
TEST(IndexShare, APublicationThatCannotBeWrittenSaysWhyInFrench) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("share"));
  auto peer = Library::open(dir + QStringLiteral("/central/vantel.sqlite"));
  fillPeer(*peer);
  // Where the copy would be written, a folder that is not ours to remove.
  const QString part =
      dir + QStringLiteral("/reseau/") + IndexShare::folderName() + QStringLiteral("/vantel.sqlite.part");
  // Writing a file below this path makes vantel.sqlite.part a folder with content, so it can be
  // neither opened as a file nor removed as an empty folder.
  ASSERT_TRUE(vantel::test::writeFile(part + QStringLiteral("/autre"), "x"));
  try {
    IndexShare::publish(*peer, dir + QStringLiteral("/absent"), dir + QStringLiteral("/reseau"));
    FAIL() << "published";
  } catch (const VantelError& e) {
    EXPECT_EQ(e.description(), QStringLiteral("Écriture de « ") + part +
                                   QStringLiteral(" » inachevée : le fichier ne peut pas être ouvert"));
  }
}

TEST(IndexShare, RefusesAPublishedLibraryThatFailsItsChecks) {
  // Each case starts from the same sound library made by fillPeer and spoils it in one way, so a
  // refusal can be put down to that change alone.
  const struct {
    const char* name;
    const char* change;  // applied to a sound published library; null for a damaged file
  } cases[] = {
      {"damaged pages", nullptr},
      {"table missing", "DROP TABLE aiInfo"},
      {"column missing", "ALTER TABLE volume DROP COLUMN label"},
      {"a view in the place of a table",
       "DROP TABLE removedKeyword; CREATE VIEW removedKeyword AS SELECT '' AS volumeUUID, '' AS relativePath, "
       "'' AS text, '' AS date"},
      {"a path that climbs out", "UPDATE file SET relativePath = '../../.ssh/authorized_keys' WHERE id = 12"},
      {"a path that climbs out midway", "UPDATE file SET relativePath = 'A/../../etc' WHERE id = 12"},
      {"an absolute path", "UPDATE file SET relativePath = '/etc/passwd' WHERE id = 12"},
      {"an empty component", "UPDATE file SET relativePath = 'A//C0001.MP4' WHERE id = 12"},
      {"an empty path", "UPDATE file SET relativePath = '' WHERE id = 12"},
      {"a trailing slash", "UPDATE file SET relativePath = 'A/' WHERE id = 12"},
      {"a removed keyword's path",
       "INSERT INTO removedKeyword (volumeUUID, relativePath, text, date) VALUES "
       "('net:serveur/rushes', '../x', 'mariée', '2026-12-20 10:00:00.000')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = vantel::test::makeTempDir(QStringLiteral("share-bad"));
    const QString share = dir + QStringLiteral("/Vantel-Partage");
    const QString published = share + QStringLiteral("/vantel.sqlite");
    {
      // The inner scope closes the published library before its bytes are overwritten and before
      // receive opens it.
      auto peer = Library::open(published);
      fillPeer(*peer);
      if (c.change) peer->queue().writeWithoutTransaction([&](DatabaseConnection& db) { db.execute(c.change); });
    }
    if (!c.change) {
      // ReadWrite keeps the existing content; opening with WriteOnly alone would empty the file.
      QFile file(published);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      const qint64 size = file.size();
      ASSERT_GT(size, 8192);
      // Bytes from 4112 up to 16 before the end are overwritten and the length stays the same: a
      // file of 12288 bytes gets 8160 of them, ending at 12272. The start, with the SQLite header,
      // is left whole, so the file still presents itself as a database.
      file.seek(4096 + 16);
      file.write(QByteArray(size - 4096 - 32, '\x5a'));
    }
    auto local = Library::open(dir + QStringLiteral("/poste/vantel.sqlite"));
    EXPECT_THROW(IndexShare::receive(share, *local, dir + QStringLiteral("/poste/Thumbnails")), VantelError);
    EXPECT_EQ(count(*local, "SELECT count(*) FROM volume"), 0);
    EXPECT_EQ(count(*local, "SELECT count(*) FROM file"), 0);
    EXPECT_EQ(count(*local, "SELECT count(*) FROM pragma_database_list WHERE name = 'src'"), 0);
  }
}

// Dates are merged as the later of the two, and stay absent when neither side has one: a disk never scanned
// anywhere must not read as scanned in 1970.
TEST(IndexShare, MergedDatesStayAbsentWhenNeitherSideHasOne) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("share-dates"));
  auto peer = Library::open(dir + QStringLiteral("/central/vantel.sqlite"));
  // The three volumes cover no date on either side, a date on the published side alone, and dates
  // on the local side alone.
  run(*peer,
      "INSERT INTO volume (uuid, name, lastSeen, lastScan) VALUES "
      "('jamais', 'Jamais lu', NULL, NULL), ('vu-la-bas', 'Vu', '2026-12-20 10:00:00.000', NULL),"
      "('lu-ici', 'Lu', NULL, NULL)");
  const QString share = IndexShare::publish(*peer, dir + QStringLiteral("/absent"), dir + QStringLiteral("/reseau"));
  auto local = Library::open(dir + QStringLiteral("/poste/vantel.sqlite"));
  run(*local,
      "INSERT INTO volume (uuid, name, lastSeen, lastScan) VALUES "
      "('jamais', 'Jamais lu', NULL, NULL), ('vu-la-bas', 'Vu', NULL, NULL),"
      "('lu-ici', 'Lu', '2026-12-01 08:00:00.000', '2026-12-01 08:00:00.000')");
  IndexShare::receive(share, *local, dir + QStringLiteral("/poste/Thumbnails"));
  const auto dates = [&](const char* uuid) {
    return local->queue().read([&](DatabaseConnection& c) {
      // In SQL, joining NULL to text gives NULL, so coalesce turns each missing date into a word
      // before the two are put together.
      Query q = c.prepare(
          "SELECT coalesce(lastSeen, 'absent') || ' ' || coalesce(lastScan, 'absent') FROM volume "
          "WHERE uuid = ?");
      q.bind(QString::fromUtf8(uuid));
      return q.step() ? q.text(0) : QString();
    });
  };
  EXPECT_EQ(dates("jamais"), QStringLiteral("absent absent"));
  EXPECT_EQ(dates("vu-la-bas"), QStringLiteral("2026-12-20 10:00:00.000 absent"));
  EXPECT_EQ(dates("lu-ici"), QStringLiteral("2026-12-01 08:00:00.000 2026-12-01 08:00:00.000"));
  const auto volumes = local->volumes();
  for (const auto& v : volumes) {
    if (v.uuid == QLatin1String("jamais")) {
      EXPECT_FALSE(v.lastScan.has_value());
    }
  }
}

// Names that come from the other computer never reach outside the thumbnails folder.
TEST(IndexShare, ThumbnailNamesThatAreNotPlainAreNeverCopied) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("share-names"));
  const QString shared = dir + QStringLiteral("/partage/Thumbnails");
  const QString local = dir + QStringLiteral("/poste/Thumbnails");
  ASSERT_TRUE(QDir().mkpath(local));
  ASSERT_TRUE(vantel::test::writeFile(shared + QStringLiteral("/d_12_0.heic"), "bon"));
  // This file exists where ../x_12_0.heic leads from the shared thumbnails folder, so that name
  // has to be refused for its form, not because its source is missing.
  ASSERT_TRUE(vantel::test::writeFile(dir + QStringLiteral("/partage/x_12_0.heic"), "dehors"));
  // Each link gives a volume, the published identifier and the local one: d, 12, 40 turns
  // d_12_0.heic into d_40_0.heic.
  const QList<IndexShare::ThumbnailLink> mapping{{QStringLiteral("d"), 12, 40},
                                                 {QStringLiteral("../x"), 12, 41},
                                                 {QStringLiteral(".."), 12, 42}};
  const QStringList names{QStringLiteral("../x_12_0.heic"), QStringLiteral(".."), QStringLiteral("d_12_0.heic"),
                          QStringLiteral("..%2Fx_12_0.heic")};
  // One of the four names is copied. The encoded one, ..%2Fx_12_0.heic, is a plain name, but no
  // such file lies in the shared folder.
  EXPECT_EQ(IndexShare::copyThumbnails(mapping, names, shared, local), 1);
  EXPECT_EQ(QDir(local).entryList(QDir::Files), QStringList{QStringLiteral("d_40_0.heic")});
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/poste/x_41_0.heic")));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/poste/x_12_0.heic")));
  for (const char* name : {"", ".", "..", "a/b", "../x"})
    EXPECT_FALSE(IndexShare::plainName(QString::fromUtf8(name))) << name;
  // With its slash written %2F the text holds no separator, so the two dots at its start lead
  // nowhere and the name is accepted.
  EXPECT_TRUE(IndexShare::plainName(QStringLiteral("..%2Fx_40_0.heic")));
}

// A thumbnail counts as copied, to the shared folder or from it, only once the disk holds its bytes and its name: one
// the disk does not flush is not put in place, where a power cut would leave it cut and other computers would take
// it; a folder the disk does not flush fails the copy; nothing stays beside the names.
TEST(IndexShare, AThumbnailTheDiskDoesNotFlushIsNotCopied) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  struct Case {
    const char* name;
    bool publish;  // else received
    const char* refused;
    bool fails;
    QStringList after;  // in the thumbnails folder on the disk
  };
  // A received thumbnail is named by its local identifier 40, a published one keeps 12. When the
  // flush of the Thumbnails folder fails, the picture is already under its final name, so it is
  // listed although the call throws.
  const Case cases[] = {
      {"received, the picture's bytes", false, "d_40_0.heic", false, {}},
      {"received, the folder", false, "Thumbnails", true, {QStringLiteral("d_40_0.heic")}},
      {"published, the picture's bytes", true, "d_12_0.heic", false, {}},
      {"published, the folder", true, "Thumbnails", true, {QStringLiteral("d_12_0.heic")}},
      {"published, the library's folder", true, "Vantel-Partage", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = vantel::test::makeTempDir(QStringLiteral("share-flush"));
    const QString root = dir + QStringLiteral("/disque");
    ASSERT_TRUE(QDir().mkpath(root));
    vantel::test::FaultyDisk disk(root);
    ASSERT_TRUE(disk.mount());
    // The source thumbnails and the library to publish lie outside the mounted disk, so the
    // refused flush concerns the destination.
    const QString thumbs = dir + QStringLiteral("/Thumbnails");
    ASSERT_TRUE(vantel::test::writeFile(thumbs + QStringLiteral("/d_12_0.heic"), "image"));
    QString onDisk = root + QStringLiteral("/Thumbnails");
    disk.failFlush(c.refused, EIO);
    bool failed = false;
    try {
      if (c.publish) {
        auto peer = Library::open(dir + QStringLiteral("/central/vantel.sqlite"));
        onDisk = IndexShare::publish(*peer, thumbs, root) + QStringLiteral("/Thumbnails");
      } else {
        ASSERT_TRUE(QDir().mkpath(onDisk));
        // When the folder's flush fails the call throws before this comparison, so the number
        // copied is compared just in the case where it is 0.
        EXPECT_EQ(IndexShare::copyThumbnails({{QStringLiteral("d"), 12, 40}}, {QStringLiteral("d_12_0.heic")}, thumbs,
                                             onDisk),
                  c.after.size());
      }
    } catch (const VantelError&) {
      failed = true;
      if (c.publish) onDisk = root + QStringLiteral("/Vantel-Partage/Thumbnails");
    }
    EXPECT_EQ(failed, c.fails);
    // Hidden files are listed too, so a temporary file left beside the pictures would show. A
    // folder that does not exist lists as empty.
    EXPECT_EQ(QDir(onDisk).entryList(QDir::Files | QDir::Hidden), c.after);
  }
}
