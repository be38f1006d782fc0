#include "core/volumes/disk_verifier.h"

#include "core/copy/xxh64.h"
#include "core/database/disk_check_files.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"
#include "core/volumes/disk_check_notice.h"
#include "platform/file_io.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <stdexcept>

#include <sys/stat.h>

using State = DiskVerifier::Report::State;

namespace {

const QString disk = QStringLiteral("DISK-1");

QString hashOf(const QByteArray& bytes) {
  XXH64Hasher h;
  h.update(bytes);
  return xxh64Hex(h.finalize());
}

// A disk folder and a library that knows its files.
struct Fixture {
  std::shared_ptr<AppDatabase> db = Library::inMemory();
  QString root;

  explicit Fixture(QString rootFolder = vantel::test::makeTempDir(QStringLiteral("disk")))
      : root(std::move(rootFolder)) {}

  // A file on the disk and its row; the stored hash is the content's unless told otherwise.
  qint64 add(const QString& path, const QByteArray& content, std::optional<QString> stored = QString()) {
    EXPECT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + path, content));
    const FileRecord f = fixture::addFile(*db, disk, path, content.size());
    if (stored) setStored(*f.id, stored->isEmpty() ? hashOf(content) : *stored);
    return *f.id;
  }
  void setStored(qint64 id, const QString& hash) {
    db->queue().write(
        [&](DatabaseConnection& c) { c.prepare("UPDATE file SET xxh64 = ? WHERE id = ?").bind(hash, id).run(); });
  }
  std::optional<QString> stored(qint64 id) {
    return db->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT xxh64 FROM file WHERE id = ?");
      q.bind(id);
      return q.step() ? q.optionalText(0) : std::nullopt;
    });
  }
  DiskVerifier::Report verify(const std::function<bool()>& cancelled = {},
                              const std::function<void(int, int)>& progress = {}) {
    return DiskVerifier::verify(DiskCheckFiles::of(db, disk), root, cancelled, progress);
  }
};

QByteArray content(int n, int size = 100'000) {
  QByteArray b(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) b[i] = char((i * 31 + n * 7) & 0xff);
  return b;
}

}  // namespace

TEST(DiskVerifier, FindsDamagedUnreadableAndMissingFilesAndStoresFirstHashes) {
  Fixture f;
  f.add("P-Mariage/2-RUSHS/good.mov", content(1));
  f.add("P-Mariage/2-RUSHS/flipped.mov", content(2));
  const qint64 fresh = f.add("P-Mariage/2-RUSHS/fresh.mov", content(3), std::nullopt);
  f.add("P-Mariage/2-RUSHS/upper.mov", content(4), hashOf(content(4)).toUpper());
  f.add("P-Mariage/2-RUSHS/gone.mov", content(5));
  f.add("P-Mariage/2-RUSHS/folder.mov", content(6));
  f.add("P-Mariage/2-RUSHS/pipe.mov", content(7));
  const qint64 markedMissing = f.add("P-Mariage/2-RUSHS/old.mov", content(8));
  f.db->queue().write(
      [&](DatabaseConnection& c) { c.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(markedMissing).run(); });

  // One byte flipped in the middle of the file: the size and dates stay, the hash does not.
  QFile flipped(f.root + "/P-Mariage/2-RUSHS/flipped.mov");
  ASSERT_TRUE(flipped.open(QIODevice::ReadWrite));
  flipped.seek(50'000);
  const char byte = flipped.read(1)[0];
  flipped.seek(50'000);
  flipped.write(QByteArray(1, char(byte ^ 0x01)));
  flipped.close();
  QFile::remove(f.root + "/P-Mariage/2-RUSHS/gone.mov");
  // In a file's place: a folder, and a pipe whose open would wait for a writer forever.
  const QString folder = f.root + "/P-Mariage/2-RUSHS/folder.mov";
  QFile::remove(folder);
  QDir().mkpath(folder);
  const QString pipe = f.root + "/P-Mariage/2-RUSHS/pipe.mov";
  QFile::remove(pipe);
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);

  QList<std::pair<int, int>> steps;
  const qint64 mediumBefore = FileHandle::mediumReadBytes();
  const DiskVerifier::Report report = f.verify({}, [&](int done, int total) { steps.append({done, total}); });

  DiskVerifier::Report expected;
  expected.checked = 4;
  expected.firstTime = 1;
  expected.damaged = QStringList{"P-Mariage/2-RUSHS/flipped.mov", "P-Mariage/2-RUSHS/upper.mov"};
  expected.unreadable = QStringList{"P-Mariage/2-RUSHS/folder.mov", "P-Mariage/2-RUSHS/pipe.mov"};
  expected.missing = QStringList{"P-Mariage/2-RUSHS/gone.mov"};
  expected.total = 7;
  EXPECT_EQ(report, expected);
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(f.stored(fresh), hashOf(content(3)));
  EXPECT_EQ(steps.first(), std::make_pair(0, 7));
  EXPECT_EQ(steps.last(), std::make_pair(7, 7));
  EXPECT_EQ(steps.size(), 8);
  // Four files of 100,000 bytes read from the disk, not from the page cache that just wrote them.
  EXPECT_GE(FileHandle::mediumReadBytes() - mediumBefore, 4 * 100'000);

  // The second check compares the hash the first one stored.
  const DiskVerifier::Report again = f.verify();
  EXPECT_EQ(again.firstTime, 0);
  EXPECT_EQ(again.damaged, expected.damaged);

  const DiskCheckNotice notice = DiskCheckNotice::of(report, "T7 Rushs");
  EXPECT_EQ(notice, (DiskCheckNotice{"⚠️ T7 Rushs : fichiers abîmés",
                                     "4 fichier(s) à récupérer depuis une autre copie."}));
  EXPECT_EQ(DiskCheckNotice::logLines(report, "T7 Rushs"),
            (QStringList{"Vérification T7 Rushs : P-Mariage/2-RUSHS/flipped.mov",
                         "Vérification T7 Rushs : P-Mariage/2-RUSHS/upper.mov",
                         "Vérification T7 Rushs : P-Mariage/2-RUSHS/folder.mov",
                         "Vérification T7 Rushs : P-Mariage/2-RUSHS/pipe.mov"}));
}

TEST(DiskVerifier, APassedCheckAndAFileThatCannotBeOpened) {
  Fixture f;
  // A disk the library knows nothing of: a complete check of nothing, and one progress report.
  QList<std::pair<int, int>> steps;
  const DiskVerifier::Report empty = f.verify({}, [&](int d, int t) { steps.append({d, t}); });
  EXPECT_EQ(empty, DiskVerifier::Report());
  EXPECT_TRUE(empty.ok());
  EXPECT_EQ(steps, (QList<std::pair<int, int>>{{0, 0}}));

  f.add("a.mov", content(1));
  f.add("b.mov", content(2), std::nullopt);
  f.add("c.mov", content(3));
  QFile::remove(f.root + "/c.mov");  // missing files do not fail a check
  const DiskVerifier::Report report = f.verify();
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.checked, 2);
  EXPECT_EQ(report.firstTime, 1);
  EXPECT_EQ(report.missing, QStringList{"c.mov"});
  // The notice still passes the disk, but does not call a lost file « no problem ».
  EXPECT_EQ(DiskCheckNotice::of(report, "T7"),
            (DiskCheckNotice{"✅ T7 vérifié", "2 fichiers relus, aucun abîmé ; 1 fichier(s) absent(s) du disque."}));
  DiskVerifier::Report whole = report;
  whole.missing.clear();
  EXPECT_EQ(DiskCheckNotice::of(whole, "T7"), (DiskCheckNotice{"✅ T7 vérifié", "2 fichiers relus, aucun problème."}));

  // Permissions hold only for a user other than root.
  if (vantel::test::isRoot()) return;
  ASSERT_TRUE(QFile::setPermissions(f.root + "/a.mov", QFileDevice::Permissions()));
  const DiskVerifier::Report refused = f.verify();
  EXPECT_EQ(refused.unreadable, QStringList{"a.mov"});
  EXPECT_FALSE(refused.ok());
}

TEST(DiskVerifier, AnUnpluggedDiskGivesAnIncompleteCheckNotMissingFiles) {
  // As root: a disk image, unmounted lazily in the middle of the check, as a pulled cable leaves it. Otherwise the
  // disk's folder taken away.
  const QString point = vantel::test::makeTempDir("media") + "/T7";
  std::unique_ptr<LoopImage> image;
  if (vantel::test::isRoot()) {
    image = std::make_unique<LoopImage>(point, "T7");
    ASSERT_TRUE(image->ok());
  } else {
    QDir().mkpath(point);
  }
  Fixture f(point);
  for (int i = 0; i < 10; ++i) f.add(QStringLiteral("CLIP/C%1.MP4").arg(i), content(i, 20'000));

  auto pull = [&] {
    if (image) {
      ASSERT_EQ(vantel::test::runProgram("umount", {"-l", point}), 0);
    } else {
      ASSERT_TRUE(QDir().rename(point, point + "-ailleurs"));
    }
  };
  bool pulled = false;
  const DiskVerifier::Report report = f.verify({}, [&](int done, int) {
    if (done == 4 && !std::exchange(pulled, true)) pull();
  });
  EXPECT_EQ(report.state, State::diskLost);
  EXPECT_EQ(report.checked, 4);
  EXPECT_TRUE(report.missing.isEmpty());
  EXPECT_TRUE(report.unreadable.isEmpty());
  EXPECT_EQ(report.notChecked(), 6);
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(DiskCheckNotice::of(report, "T7"),
            (DiskCheckNotice{"⚠️ T7 : vérification incomplète",
                             "4 fichiers relus sur 10, 6 non vérifiés : le disque a été débranché."}));
}

// The application quits while a large file is read: the check ends within that file, which is neither counted
// nor given a first hash.
TEST(DiskVerifier, AStopWhileALargeFileIsReadEndsTheCheckInIt) {
  Fixture f;
  const qint64 large = f.add("a.mov", content(1, int(3 * DiskVerifier::chunkSize)), std::nullopt);
  f.add("b.mov", content(2));
  int asked = 0;
  const DiskVerifier::Report report = f.verify([&] { return ++asked > 1; });
  EXPECT_EQ(report.state, State::cancelled);
  EXPECT_EQ(report.checked, 0);
  EXPECT_EQ(report.firstTime, 0);
  EXPECT_EQ(f.stored(large), std::nullopt);
}

TEST(DiskVerifier, CancelledAndFailedChecksAreNotPassed) {
  Fixture f;
  const qint64 first = f.add("a.mov", content(1), std::nullopt);
  f.add("b.mov", content(2), std::nullopt);
  f.add("c.mov", content(3));

  QList<std::pair<int, int>> steps;
  const DiskVerifier::Report none = f.verify([] { return true; }, [&](int d, int t) { steps.append({d, t}); });
  EXPECT_EQ(none.state, State::cancelled);
  EXPECT_EQ(none.checked, 0);
  EXPECT_FALSE(none.ok());
  // The last progress says how far it got, not that it is done.
  EXPECT_EQ(steps, (QList<std::pair<int, int>>{{0, 3}}));
  EXPECT_EQ(DiskCheckNotice::of(none, "T7").body, "0 fichiers relus sur 3, 3 non vérifiés : vérification arrêtée.");

  // Stopped after a damaged file: still incomplete, and the damage found is told.
  f.setStored(first, "0000000000000000");
  int asked = 0;
  const DiskVerifier::Report part = f.verify([&] { return ++asked > 1; });
  EXPECT_EQ(part.state, State::cancelled);
  EXPECT_EQ(part.damaged, QStringList{"a.mov"});
  EXPECT_EQ(DiskCheckNotice::of(part, "T7").title, "⚠️ T7 : vérification incomplète");
  EXPECT_TRUE(DiskCheckNotice::of(part, "T7").body.endsWith(" 1 fichier(s) à récupérer depuis une autre copie."));

  // The library cannot list the files, or cannot store a first-time hash.
  DiskVerifier::Library broken{[]() -> QList<DiskVerifier::Entry> { throw std::runtime_error("database is locked"); },
                               {},
                               {},
                               {}};
  const DiskVerifier::Report unlisted = DiskVerifier::verify(broken, f.root, {}, {});
  EXPECT_EQ(unlisted.state, State::failed);
  EXPECT_EQ(unlisted.failure, "database is locked");
  EXPECT_FALSE(unlisted.ok());
  EXPECT_EQ(DiskCheckNotice::of(unlisted, "T7").body,
            "Aucun fichier relu : la bibliothèque n'a pas répondu (database is locked).");

  DiskVerifier::Library library = DiskCheckFiles::of(f.db, disk);
  library.storeHash = [](qint64, const QString&) { throw std::runtime_error("disk I/O error"); };
  f.setStored(first, hashOf(content(1)));
  const DiskVerifier::Report unstored = DiskVerifier::verify(library, f.root, {}, {});
  EXPECT_EQ(unstored.state, State::failed);
  EXPECT_EQ(unstored.checked, 2);
  EXPECT_EQ(unstored.firstTime, 0);
  EXPECT_EQ(unstored.notChecked(), 1);
}
