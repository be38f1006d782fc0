// Disks that run out of something other than bytes, or change under the copy: inodes, quotas, a disk turned
// read-only, a folder whose rights change, copies replaced before their re-read.

#include "core/copy/tests/copy_fixture.h"

#include <gtest/gtest.h>

#include <atomic>

#include <sys/statvfs.h>

using namespace copytest;

namespace {

// A loop-mounted ext4 image made with extra mkfs options (root only), unmounted when destroyed.
struct Ext4 {
  QString point, image;
  bool ok = false;
  Ext4(const QString& folder, int imageMiB, const QStringList& mkfsOptions, const QString& mountOptions = {})
      : point(folder), image(folder + QStringLiteral(".img")) {
    if (!vantel::test::isRoot()) return;
    QDir().mkpath(point);
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(imageMiB) * MiB)) return;
    f.close();
    if (vantel::test::runProgram(QStringLiteral("mkfs.ext4"), QStringList{QStringLiteral("-q"), QStringLiteral("-F")} +
                                                                  mkfsOptions + QStringList{image}) != 0)
      return;
    QStringList args{QStringLiteral("-o"),
                     QStringLiteral("loop") + (mountOptions.isEmpty() ? QString() : QLatin1Char(',') + mountOptions),
                     image, point};
    ok = vantel::test::runProgram(QStringLiteral("mount"), args) == 0;
  }
  ~Ext4() {
    if (ok) vantel::test::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), point});
    QFile::remove(image);
  }
};

}  // namespace

// Files that can still be made on the file system holding the path.
qint64 freeFiles(const QString& path) {
  struct statvfs fs {};
  return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 ? qint64(fs.f_favail) : -1;
}

const QMap<QString, bool> everywhere{{QStringLiteral("UUID-WORK"), true}, {QStringLiteral("UUID-BACKUP"), true}};

// A backup disk with room for bytes but not for files: the copy stops on that disk and says why in words the user can
// act on, not "full" while the disk shows hundreds of megabytes free; once files are deleted there, the same card is
// copied again to the end and every file is verified.
TEST(ExhaustedDisks, NoRoomForNewFilesWithBytesFree) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("inodes"));
  Ext4 disk(base + QStringLiteral("/SECOURS"), 512, {QStringLiteral("-N"), QStringLiteral("1024")});
  if (!disk.ok) GTEST_SKIP() << "needs root to mount an ext4 image";
  Card card(base + QStringLiteral("/CARD"));
  for (int i = 0; i < 1000; ++i)
    card.add(QStringLiteral("DCIM/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), 4096, quint64(i + 1), MediaKind::photo);
  // Another program's files leave room for half the card.
  const QString other = disk.point + QStringLiteral("/autres");
  ASSERT_TRUE(QDir().mkpath(other));
  for (int i = 0; freeFiles(disk.point) > 500; ++i) writeRandomFile(other + QStringLiteral("/%1").arg(i), 1, 7);
  const Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  const Destination backup{QStringLiteral("UUID-BACKUP"), disk.point};
  {
    VerifiedCopier c = copier({work, backup});
    Recorder rec;
    const auto e = expectCopyFailure(c, card.plan, rec, CopyError::Kind::destinationFull, QStringLiteral("SECOURS"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->description().contains(QStringLiteral("plus de place pour de nouveaux fichiers")))
        << e->description().toStdString();
    ASSERT_FALSE(rec.values.isEmpty());
    EXPECT_EQ(rec.values.last().phase.kind, CopyProgress::Phase::Kind::failed);
    EXPECT_TRUE(partsUnder(disk.point).isEmpty());
    EXPECT_TRUE(partsUnder(work.rootPath).isEmpty());
  }
  expectTablesClear();
  ASSERT_TRUE(QDir(other).removeRecursively());
  VerifiedCopier again = copier({work, backup});
  Recorder rec;
  const QList<CopyResult> results = again.run(card.plan, rec.callback());
  ASSERT_EQ(results.size(), 1000);
  for (const CopyResult& r : results) EXPECT_EQ(r.verified, everywhere) << r.file.relativeTarget.toStdString();
  EXPECT_EQ(xxhsum(disk.point + QStringLiteral("/P-Test/DCIM/IMG_0999.JPG")),
            xxhsum(card.root + QStringLiteral("/DCIM/IMG_0999.JPG")));
}

// A backup disk that the kernel turns read-only after an error (errors=remount-ro), while a clip is written, while
// its copy is flushed, or just before it is read back and put in place: the run stops on that disk, says that the
// disk refuses the copy because it is read-only, counts nothing of that clip, and leaves no partial copy on the work
// disk.
TEST(ExhaustedDisks, TurnedReadOnlyAtEveryStage) {
  enum Stage { write, flush, reread };
  for (const Stage stage : {write, flush, reread}) {
    SCOPED_TRACE(int(stage));
    const QString base = vantel::test::makeTempDir(QStringLiteral("ro"));
    Ext4 disk(base + QStringLiteral("/SECOURS"), 64, {QStringLiteral("-e"), QStringLiteral("remount-ro")});
    if (!disk.ok) GTEST_SKIP() << "needs root to mount an ext4 image";
    QByteArray device;
    ASSERT_EQ(vantel::test::runProgram(QStringLiteral("findmnt"),
                                       {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("SOURCE"),
                                        disk.point},
                                       &device),
              0);
    const QString trigger = QStringLiteral("/sys/fs/ext4/") + QString::fromLatin1(device.trimmed()).section(u'/', -1) +
                            QStringLiteral("/trigger_fs_error");
    if (!QFile::exists(trigger)) GTEST_SKIP() << "this kernel cannot be asked for a file system error";
    Card card(base + QStringLiteral("/CARD"));
    for (int i = 0; i < 3; ++i) card.add(QStringLiteral("CLIP/C%1.MOV").arg(i), 3 * MiB + i, quint64(i + 1));
    const Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
    VerifiedCopier c = copier({work, Destination{QStringLiteral("UUID-BACKUP"), disk.point}}, MiB);
    std::atomic<bool> failed{false};
    const auto failOnce = [&](const QString& part) {
      if (!part.startsWith(disk.point) || !part.contains(QStringLiteral("C1")) || failed.exchange(true)) return;
      QFile f(trigger);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("test") > 0);
    };
    VerifiedCopier::Hooks hooks = c.hooks();
    (stage == write ? hooks.beforeWrite : stage == flush ? hooks.beforeFlush : hooks.beforeVerify) = failOnce;
    c.setHooks(hooks);
    Recorder rec;
    const auto e = expectCopyFailure(c, card.plan, rec, CopyError::Kind::destinationFailed, QStringLiteral("SECOURS"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(failed.load());
    EXPECT_TRUE(e->refused());
    // The write that met the error itself may come back as an I/O error, told as a disk that may be failing.
    EXPECT_TRUE(e->description() == QStringLiteral("SECOURS refuse la copie (disque en lecture seule)") ||
                (stage == write && e->ioError()))
        << e->description().toStdString();
    ASSERT_FALSE(rec.values.isEmpty());
    EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::failed(QStringLiteral("SECOURS refuse la copie")));
    EXPECT_FALSE(QFile::exists(disk.point + QStringLiteral("/P-Test/CLIP/C1.MOV")));
    // The backup's partial copies stay where nothing can be deleted any more; none is put in place as a copy.
    EXPECT_TRUE(partsUnder(work.rootPath).isEmpty());
    expectTablesClear();
  }
}
