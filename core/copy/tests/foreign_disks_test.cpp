// Backup disks formatted for other systems, mounted by their FUSE drivers as on an editor's computer: exFAT, FAT32 and
// NTFS. No extended attributes on the first two, no hard links, names compared without letter case, characters they
// refuse in a name.

#include "core/copy/cancellation_error.h"
#include "core/copy/tests/copy_fixture.h"
#include "core/copy/xxh64.h"
#include "platform/child_process.h"
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stop_token>

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

using namespace copytest;

namespace {

// A disk image of one of these file systems, attached to a loop device and mounted by its FUSE driver (root only).
struct ForeignDisk {
  QString kind, point, image, loop;
  bool ok = false;
  QString why;  // why the disk could not be made, for the skip

  ForeignDisk(const QString& folder, const QString& fsKind, int imageMiB) : kind(fsKind), point(folder) {
    if (!vantel::test::isRoot()) {
      why = QStringLiteral("needs root to attach and mount a disk image");
      return;
    }
    const QString mkfs = kind == QLatin1String("exfat")  ? QStringLiteral("mkfs.exfat")
                         : kind == QLatin1String("vfat") ? QStringLiteral("mkfs.vfat")
                                                         : QStringLiteral("mkntfs");
    const QString driver = kind == QLatin1String("exfat")  ? QStringLiteral("mount.exfat-fuse")
                           : kind == QLatin1String("vfat") ? QStringLiteral("fusefat")
                                                           : QStringLiteral("ntfs-3g");
    for (const QString& tool : {mkfs, driver, QStringLiteral("losetup")}) {
      if (QStandardPaths::findExecutable(tool).isEmpty() &&
          QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty()) {
        why = tool + QStringLiteral(" is not installed (scripts/install-deps)");
        return;
      }
    }
    QDir().mkpath(point);
    image = folder + QStringLiteral(".img");
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(imageMiB) * MiB)) return;
    f.close();
    const QStringList mkfsArgs =
        kind == QLatin1String("exfat") ? QStringList{QStringLiteral("-L"), QStringLiteral("SECOURS"), image}
        : kind == QLatin1String("vfat")
            ? QStringList{QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-n"), QStringLiteral("SECOURS"),
                          image}
            : QStringList{QStringLiteral("-f"), QStringLiteral("-Q"),      QStringLiteral("-F"),
                          QStringLiteral("-L"), QStringLiteral("SECOURS"), image};
    if (vantel::test::runProgram(mkfs, mkfsArgs) != 0) {
      why = mkfs + QStringLiteral(" failed");
      return;
    }
    QByteArray out;
    if (vantel::test::runProgram(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image},
                                 &out) != 0) {
      why = QStringLiteral("no free loop device");
      return;
    }
    loop = QString::fromLatin1(out).trimmed();
    const QStringList args = kind == QLatin1String("vfat")
                                 ? QStringList{QStringLiteral("-o"), QStringLiteral("rw+"), loop, point}
                                 : QStringList{loop, point};
    ok = vantel::test::runProgram(driver, args) == 0;
    if (!ok) why = driver + QStringLiteral(" could not mount the image");
  }
  ~ForeignDisk() {
    if (ok) vantel::test::runProgram(QStringLiteral("umount"), {point});
    if (!loop.isEmpty()) vantel::test::runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), loop});
    if (!image.isEmpty()) QFile::remove(image);
  }
};

const QStringList kinds{QStringLiteral("exfat"), QStringLiteral("vfat"), QStringLiteral("ntfs")};

// Every copy said verified on the disk holds the source's bytes.
void expectVerifiedHoldTheSource(const VerifiedCopier& c, const Destination& d, const QList<CopyResult>& results) {
  for (const CopyResult& r : results) {
    if (!r.verified.value(d.volumeUUID)) continue;
    const QString at = c.path(d, r.file.relativeTarget);
    EXPECT_EQ(xxh64OfFile(at, 8 * MiB), r.sourceHash) << at.toStdString();
  }
}

}  // namespace

class ForeignDisks : public ::testing::TestWithParam<QString> {
 protected:
  void SetUp() override {
    base = vantel::test::makeTempDir(QStringLiteral("foreign"));
    disk.emplace(base + QStringLiteral("/SECOURS"), GetParam(), 128);
    if (!disk->ok) GTEST_SKIP() << disk->why.toStdString();
    work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
    backup = Destination{QStringLiteral("UUID-BACKUP"), disk->point};
  }
  void TearDown() override {
    disk.reset();
    expectTablesClear();
  }

  // Runs the copy, which must not stop on the names it is given; its results.
  QList<CopyResult> copyAll(VerifiedCopier& c, const Card& card) {
    Recorder rec;
    try {
      QList<CopyResult> results = c.run(card.plan, rec.callback());
      EXPECT_EQ(results.size(), card.plan.copies.size());
      expectVerifiedHoldTheSource(c, work, results);
      expectVerifiedHoldTheSource(c, backup, results);
      EXPECT_TRUE(partsUnder(disk->point).isEmpty());
      EXPECT_TRUE(partsUnder(work.rootPath).isEmpty());
      return results;
    } catch (const CopyError& e) {
      ADD_FAILURE() << "the run stopped: " << e.description().toStdString();
    }
    return {};
  }

  QString base;
  std::optional<ForeignDisk> disk;
  Destination work, backup;
};

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignDisks, ::testing::ValuesIn(kinds),
                         [](const auto& info) { return info.param.toStdString(); });

// A card from a camera or a computer that writes any name: a name the backup disk refuses fails that file on that
// disk alone, with the reason beside it; the card's other files are copied and checked on both disks.
TEST_P(ForeignDisks, NameTheDiskRefusesFailsThatFileOnly) {
  Card card(base + QStringLiteral("/CARD"));
  const QStringList names{QStringLiteral("B:1.MOV"), QStringLiteral("Q?.MOV"), QStringLiteral("S\"1.MOV"),
                          QStringLiteral("Z1.MOV")};
  quint64 seed = 1;
  for (const QString& name : names) card.add(QStringLiteral("CLIP/") + name, 2 * MiB + 3, seed++);
  VerifiedCopier c = copier({work, backup}, 1 * MiB);
  const QList<CopyResult> results = copyAll(c, card);
  ASSERT_EQ(results.size(), names.size());
  for (const CopyResult& r : results) {
    EXPECT_TRUE(r.verified.value(work.volumeUUID)) << r.file.relativeTarget.toStdString();
    if (r.verified.value(backup.volumeUUID)) continue;
    EXPECT_NE(r.file.relativeTarget, QStringLiteral("CLIP/Z1.MOV"));
    EXPECT_TRUE(r.notes.join(u' ').contains(QStringLiteral("nom refusé par ce disque")))
        << r.file.relativeTarget.toStdString() << ": " << r.notes.join(u' ').toStdString();
  }
  EXPECT_TRUE(results.last().verified.value(backup.volumeUUID));
}

// A work disk on ext4 holds two clips whose names differ only by letter case; a copy of both (a mirror, a second
// copy) onto a disk that compares names without case writes each under a name of its own and checks both, instead of
// writing both into one file (exFAT's driver then dies, FAT's refuses the second).
TEST_P(ForeignDisks, NamesDifferingByCaseBothCopied) {
  Card card(base + QStringLiteral("/WORK-DISK"));
  card.add(QStringLiteral("CLIP/D001.MOV"), 3 * MiB + 17, 1);
  card.add(QStringLiteral("CLIP/d001.mov"), 3 * MiB + 17, 2);
  card.add(QStringLiteral("CLIP/D001.XML"), 1000, 3, MediaKind::sidecar);
  card.add(QStringLiteral("CLIP/E001.MOV"), 1000, 4);
  VerifiedCopier c = copier({backup}, 1 * MiB, true, false);
  const QList<CopyResult> results = copyAll(c, card);
  ASSERT_EQ(results.size(), 4);
  QSet<QString> folded;
  for (const CopyResult& r : results) {
    EXPECT_TRUE(r.verified.value(backup.volumeUUID)) << r.file.relativeTarget.toStdString();
    folded.insert(r.file.relativeTarget.toCaseFolded());
  }
  EXPECT_EQ(folded.size(), 4);
  // The first of the two keeps its name, and so does a sidecar of the same stem.
  EXPECT_EQ(results[0].file.relativeTarget, QStringLiteral("CLIP/D001.MOV"));
  EXPECT_EQ(results[2].file.relativeTarget, QStringLiteral("CLIP/D001.XML"));
  // A second run finds both in place and writes nothing again.
  VerifiedCopier again = copier({backup}, 1 * MiB, true, false);
  const QList<CopyResult> second = copyAll(again, card);
  ASSERT_EQ(second.size(), 4);
  for (qsizetype i = 0; i < 4; ++i) {
    EXPECT_EQ(second[i].file.relativeTarget, results[i].file.relativeTarget);
    EXPECT_TRUE(second[i].verified.value(backup.volumeUUID));
  }
}

// The driver reads and writes the disk through the disk's own cache: a copy the disk did not keep as it was written
// (a byte changed on the medium under that cache, as a failing disk or cable would) is found by its re-read, which
// comes from the disk, not from what the system still holds of the bytes written.
TEST_P(ForeignDisks, CopyReadBackFromTheDiskItself) {
  // fusefat names no disk in the mount table ("fusefat" as its source): nothing says which disk's cache to drop.
  if (GetParam() == QLatin1String("vfat")) GTEST_SKIP() << "FAT through fusefat: the disk it serves is not known";
  Card card(base + QStringLiteral("/CARD"));
  const CardFile clip = card.add(QStringLiteral("CLIP/A001.MOV"), 6 * MiB, 11);
  QFile source(clip.path);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray head = source.read(4096);
  bool changed = false;
  VerifiedCopier c = copier({backup}, 1 * MiB);
  VerifiedCopier::Hooks hooks;
  hooks.beforeVerify = [&](const QString&) {
    // What the driver wrote reaches the image behind the loop device; one byte of the copy is changed there.
    const int loop = ::open(QFile::encodeName(disk->loop).constData(), O_RDONLY);
    ASSERT_GE(loop, 0);
    ::fdatasync(loop);
    ::close(loop);
    QFile image(disk->image);
    ASSERT_TRUE(image.open(QIODevice::ReadWrite));
    const QByteArray bytes = image.readAll();
    const qsizetype at = bytes.indexOf(head);
    ASSERT_GE(at, 0) << "the copy is not in the image";
    ASSERT_TRUE(image.seek(at + 100));
    ASSERT_EQ(image.write(QByteArray(1, char(~bytes[at + 100]))), 1);
    image.close();
    changed = true;
  };
  c.setHooks(hooks);
  Recorder rec;
  const QList<CopyResult> results = c.run(card.plan, rec.callback());
  ASSERT_TRUE(changed);
  ASSERT_EQ(results.size(), 1);
  EXPECT_FALSE(results[0].verified.value(backup.volumeUUID))
      << "a copy the disk does not hold as it was written is said checked: "
      << results[0].notes.join(u' ').toStdString();
  EXPECT_TRUE(partsUnder(disk->point).isEmpty());
}

// An editor's account is not in the disk's group: the driver's cache of the disk cannot be dropped, and a read of the
// copy, O_DIRECT or not, may come from it. Such a read-back is counted as one from memory, never as one from the disk.
TEST_P(ForeignDisks, AReadBackWhoseDiskCannotBeDroppedIsNotSaidFromTheDisk) {
  if (GetParam() == QLatin1String("vfat")) GTEST_SKIP() << "FAT through fusefat: the disk it serves is not known";
  const QString copy = disk->point + QStringLiteral("/A001.MOV");
  QByteArray bytes(3 * MiB, 'v');
  ASSERT_TRUE(vantel::test::writeFile(copy, bytes));
  {
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::close(fd);
  }
  QMap<QString, QString> environment;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  for (const QString& name : system.keys()) environment.insert(name, system.value(name));
  environment.insert(QStringLiteral("VANTEL_READ_AS_NOBODY"), copy);
  const ChildProcess::Result out =
      ChildProcess::run(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=ForeignDiskAsNobody.DISABLED_Read")},
                        {ChildProcess::ErrorOutput::merged, false, environment}, 120, 5);
  QByteArray answer;
  for (const QByteArray& line : out.output.split('\n'))
    if (line.startsWith("READ ")) answer = line.mid(5);
  EXPECT_EQ(answer.toStdString(),
            (QByteArray::number(bytes.size()) + " cached " + QByteArray::number(bytes.size())).toStdString())
      << "read back as an account outside the disk's group: " << out.output.toStdString();
}

// The child's side of the test above: the copy read back as the check reads it, as "nobody".
TEST(ForeignDiskAsNobody, DISABLED_Read) {
  const QByteArray path = qgetenv("VANTEL_READ_AS_NOBODY");
  ASSERT_FALSE(path.isEmpty());
  constexpr uid_t nobody = 65534;
  ASSERT_EQ(::setgroups(0, nullptr), 0);
  ASSERT_EQ(::setresgid(nobody, nobody, nobody), 0);
  ASSERT_EQ(::setresuid(nobody, nobody, nobody), 0);
  FileHandle h = FileHandle::openRead(QString::fromUtf8(path), FileHandle::Cache::medium);
  // Aligned as the copier's own buffers are, so that O_DIRECT may be used.
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(4096, MiB)), &std::free);
  qint64 total = 0;
  for (qint64 n; (n = h.read(buffer.get(), MiB)) > 0;) total += n;
  std::printf("READ %lld cached %lld\n", qlonglong(total), qlonglong(h.cachedReadBytes()));
  std::fflush(stdout);
}

// A copy stopped half-way leaves its partial copy, marked as this application's although the disk keeps no mark of
// its own; the disk taken out and plugged in again, the next copy carries it on from where it was and checks the
// whole file; the sweep of old partial copies never takes the finished file, nor the partial one while it may be
// carried on within its week.
TEST_P(ForeignDisks, StoppedCopyCarriedOnAfterTheDiskCameBack) {
  // fusefat refuses to cut a partial copy back and then to write it again: the copy stops with the disk's refusal.
  if (GetParam() == QLatin1String("vfat")) GTEST_SKIP() << "FAT through fusefat cannot carry a partial copy on";
  Card card(base + QStringLiteral("/CARD"));
  card.add(QStringLiteral("CLIP/A001.MOV"), 24 * MiB + 5, 21);
  const QString part = VerifiedCopier::partOf(disk->point + QStringLiteral("/P-Test/CLIP/A001.MOV"));
  {
    VerifiedCopier c = copier({backup}, 1 * MiB, true, true, 4 * MiB);
    std::stop_source stop;
    int blocks = 0;
    VerifiedCopier::Hooks hooks;
    hooks.beforeWrite = [&](const QString&) {
      if (++blocks == 10) stop.request_stop();
    };
    c.setHooks(hooks);
    Recorder rec;
    EXPECT_THROW(c.run(card.plan, rec.callback(), stop.get_token()), CancellationError);
  }
  ASSERT_TRUE(QFileInfo::exists(part));
  EXPECT_GE(QFileInfo(part).size(), 4 * MiB);
  EXPECT_FALSE(QFileInfo::exists(disk->point + QStringLiteral("/P-Test/CLIP/A001.MOV")));
  // Out and in again: the driver numbers its files anew.
  ASSERT_EQ(vantel::test::runProgram(QStringLiteral("umount"), {disk->point}), 0);
  disk->ok = false;
  const QStringList args = GetParam() == QLatin1String("vfat")
                               ? QStringList{QStringLiteral("-o"), QStringLiteral("rw+"), disk->loop, disk->point}
                               : QStringList{disk->loop, disk->point};
  const QString driver = GetParam() == QLatin1String("exfat")  ? QStringLiteral("mount.exfat-fuse")
                         : GetParam() == QLatin1String("vfat") ? QStringLiteral("fusefat")
                                                               : QStringLiteral("ntfs-3g");
  ASSERT_EQ(vantel::test::runProgram(driver, args), 0);
  disk->ok = true;
  EXPECT_EQ(VerifiedCopier::cleanStaleParts(disk->point + QStringLiteral("/P-Test"), 604'800), 0);
  ASSERT_TRUE(QFileInfo::exists(part));
  VerifiedCopier again = copier({backup}, 1 * MiB, true, true, 4 * MiB);
  const QList<CopyResult> results = copyAll(again, card);
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results[0].verified.value(backup.volumeUUID));
  EXPECT_EQ(results[0].file.relativeTarget, QStringLiteral("CLIP/A001.MOV"));
  EXPECT_EQ(VerifiedCopier::cleanStaleParts(disk->point + QStringLiteral("/P-Test"), 0), 0);
  EXPECT_TRUE(QFileInfo::exists(disk->point + QStringLiteral("/P-Test/CLIP/A001.MOV")));
}

// A clip of 4 GiB or more cannot be kept on FAT32: said on that file at once, before anything of it is written (the
// disk would take 4 GiB of it first, and then refuse every write), and the card's other files are copied.
TEST(ForeignDisksFat, ClipOfFourGibibytesRefusedBeforeItIsWritten) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("fat-big"));
  ForeignDisk disk(base + QStringLiteral("/SECOURS"), QStringLiteral("vfat"), 64);
  if (!disk.ok) GTEST_SKIP() << disk.why.toStdString();
  Card card(base + QStringLiteral("/CARD"));
  // A clip one byte past the limit, sparse: it is read and hashed, never written.
  const QString big = card.root + QStringLiteral("/CLIP/A001.MOV");
  QDir().mkpath(QFileInfo(big).path());
  QFile f(big);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(0x100000000LL));
  f.close();
  const CardFile clip{big, QStringLiteral("CLIP/A001.MOV"), 0x100000000LL, QDateTime::currentDateTimeUtc(),
                      MediaKind::video};
  card.plan.copies.append(PlannedCopy{clip, clip.relativePath});
  card.plan.totalBytes += clip.size;
  card.add(QStringLiteral("CLIP/A002.MOV"), 2 * MiB, 3);
  const Destination backup{QStringLiteral("UUID-BACKUP"), disk.point};
  VerifiedCopier c = copier({backup});
  Recorder rec;
  QList<CopyResult> results;
  try {
    results = c.run(card.plan, rec.callback());
  } catch (const CopyError& e) {
    FAIL() << "the run stopped: " << e.description().toStdString();
  }
  ASSERT_EQ(results.size(), 2);
  EXPECT_FALSE(results[0].verified.value(backup.volumeUUID));
  EXPECT_TRUE(results[0].notes.join(u' ').contains(QStringLiteral("trop gros pour ce disque en FAT32")))
      << results[0].notes.join(u' ').toStdString();
  EXPECT_TRUE(results[1].verified.value(backup.volumeUUID));
  EXPECT_FALSE(QFileInfo::exists(c.path(backup, QStringLiteral("CLIP/A001.MOV"))));
  EXPECT_TRUE(partsUnder(disk.point).isEmpty());
  expectTablesClear();
}
