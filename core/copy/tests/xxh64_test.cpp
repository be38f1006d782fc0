#include "core/copy/aligned_buffer.h"
#include "core/copy/card_fingerprint.h"
#include "core/copy/card_hash_check.h"
#include "core/copy/file_sample.h"
#include "core/copy/ingest_planner_select.h"
#include "core/copy/xxh64.h"
#include "core/copy/tests/copy_fixture.h"

#include <gtest/gtest.h>

#include <linux/magic.h>

#include <QTimeZone>

using namespace copytest;

TEST(XXH64, FilesAgreeWithXxhsumAtBlockBoundaries) {
  const QString dir = vantel::test::makeTempDir();
  const qint64 chunk = qint64(64) * 1024;
  for (qint64 size : {qint64(0), qint64(1), chunk - 1, chunk, 2 * chunk, 2 * chunk + 3}) {
    const QString path = dir + QStringLiteral("/f%1").arg(size);
    writeRandomFile(path, size, quint64(size) + 7);
    EXPECT_EQ(xxh64Hex(xxh64OfFile(path, chunk)), xxhsum(path)) << size;
  }
  EXPECT_EQ(xxh64Hex(xxh64OfFile(dir + QStringLiteral("/f0"), chunk)), QStringLiteral("ef46db3751d8e999"));
}

TEST(XXH64, StreamingInAnyPiecesMatchesTheFile) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/f");
  writeRandomFile(path, 1'000'003, 3);
  const QByteArray bytes = vantel::test::readFile(path);
  const quint64 whole = xxh64OfFile(path, 8 * MiB);
  for (qsizetype piece : {1, 7, 4096, 65537, 1'000'003}) {
    XXH64Hasher h;
    for (qsizetype at = 0; at < bytes.size(); at += piece) h.update(bytes.mid(at, piece));
    EXPECT_EQ(h.finalize(), whole) << piece;
  }
  XXH64Hasher moved = XXH64Hasher();
  moved.update(nullptr, 0);
  EXPECT_EQ(xxh64Hex(moved.finalize()), QStringLiteral("ef46db3751d8e999"));
}

TEST(XXH64, HexIsSixteenLowerCaseDigits) {
  EXPECT_EQ(xxh64Hex(0), QStringLiteral("0000000000000000"));
  EXPECT_EQ(xxh64Hex(0xabcULL), QStringLiteral("0000000000000abc"));
  EXPECT_EQ(xxh64Hex(0xFEDCBA9876543210ULL), QStringLiteral("fedcba9876543210"));
}

TEST(XXH64, UnreadableFileThrows) {
  const QString dir = vantel::test::makeTempDir();
  EXPECT_THROW(xxh64OfFile(dir + QStringLiteral("/absent"), 8 * MiB), FileError);
  EXPECT_THROW(xxh64OfFile(dir, 8 * MiB), FileError);  // a folder opens but cannot be read
}

// The re-read of a file just written must come from the disk: its cached pages are dropped first and those that
// cannot be dropped (here: mapped by someone) are read with O_DIRECT.
TEST(XXH64, ReReadComesFromTheDiskNotThePageCache) {
  const QString dir = vantel::test::makeTempDir();
  if (fileSystemType(dir) == TMPFS_MAGIC) GTEST_SKIP() << "tmpfs has no disk to read from";
  const QString path = dir + QStringLiteral("/clip");
  const qint64 size = 32 * MiB + 123;
  writeRandomFile(path, size, 9);
  XXH64Hasher whole;
  whole.update(vantel::test::readFile(path));
  const quint64 expected = whole.finalize();
  // Flushed as the copier flushes its copies: clean, and still cached.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  ::fsync(fd);
  ::close(fd);
  ASSERT_GT(residentBytes(path), 0);

  const qint64 medium = FileHandle::mediumReadBytes(), direct = FileHandle::directReadBytes();
  EXPECT_EQ(xxh64OfFile(path, 8 * MiB), expected);
  EXPECT_GE(FileHandle::mediumReadBytes() - medium, size);
  EXPECT_EQ(FileHandle::directReadBytes() - direct, 0);
  EXPECT_EQ(residentBytes(path), 0);  // nothing of it left behind in the cache

  QFile mapped(path);
  ASSERT_TRUE(mapped.open(QIODevice::ReadOnly));
  uchar* map = mapped.map(0, size);
  ASSERT_NE(map, nullptr);
  volatile uchar sum = 0;
  for (qint64 i = 0; i < size; i += 4096) sum = sum + map[i];
  const qint64 directBefore = FileHandle::directReadBytes();
  EXPECT_EQ(xxh64OfFile(path, 8 * MiB), expected);
  EXPECT_GE(FileHandle::directReadBytes() - directBefore, size);
  mapped.unmap(map);
}

// A page busy when its stretch was dropped behind the re-read (here mapped by someone for a while) does not stay
// cached once it is free: the end of the read drops the whole file, not only its last stretch.
TEST(XXH64, ReReadLeavesNoPageThatWasBusyWhenItsStretchWasDropped) {
  const QString dir = vantel::test::makeTempDir();
  if (fileSystemType(dir) == TMPFS_MAGIC) GTEST_SKIP() << "tmpfs has no disk to read from";
  const QString path = dir + QStringLiteral("/clip");
  const qint64 size = 24 * MiB + 4096;
  writeRandomFile(path, size, 11);
  {
    FileHandle flushed = FileHandle::openWrite(path);
    flushed.flushToMedium();
  }
  ASSERT_EQ(residentBytes(path), 0);

  FileHandle h = FileHandle::openRead(path, FileHandle::Cache::medium);
  AlignedBuffer buffer(8 * MiB);
  QFile other(path);
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  uchar* page = other.map(MiB, 4096);
  ASSERT_NE(page, nullptr);
  volatile uchar touched = page[0];
  (void)touched;
  ASSERT_EQ(h.read(buffer.data(), 8 * MiB), 8 * MiB);  // its stretch dropped while the page is mapped
  other.unmap(page);
  qint64 read = 8 * MiB;
  for (qint64 n = 0; (n = h.read(buffer.data(), 8 * MiB)) > 0;) read += n;
  h.close();
  EXPECT_EQ(read, size);
  EXPECT_EQ(residentBytes(path), 0);
}

// A file no larger than one read-ahead (a photo, a clip's sidecar) is read back in one direct request: from the disk
// whether its pages were cached clean after the flush or held by someone who maps it, and none of it is left cached.
TEST(XXH64, ReReadOfASmallFileGoesPastTheCacheInOneRequest) {
  const QString dir = vantel::test::makeTempDir();
  if (fileSystemType(dir) == TMPFS_MAGIC) GTEST_SKIP() << "tmpfs has no disk to read from";
  for (const bool mappedMeanwhile : {false, true}) {
    for (const qint64 size : {qint64(1), qint64(4096), qint64(100'000), qint64(128 * 1024)}) {
      SCOPED_TRACE(QStringLiteral("%1 bytes%2").arg(size).arg(mappedMeanwhile ? ", mapped" : "").toStdString());
      const QString path = dir + QStringLiteral("/photo-%1-%2").arg(size).arg(mappedMeanwhile);
      writeRandomFile(path, size, quint64(size) + 5);
      XXH64Hasher whole;
      whole.update(vantel::test::readFile(path));
      {
        FileHandle written = FileHandle::openWrite(path);
        written.flushToMedium();
      }
      QFile mapped(path);
      uchar* map = nullptr;
      if (mappedMeanwhile) {
        ASSERT_TRUE(mapped.open(QIODevice::ReadOnly));
        map = mapped.map(0, size);
        ASSERT_NE(map, nullptr);
        volatile uchar touched = map[0];
        (void)touched;
      } else {
        vantel::test::readFile(path);  // cached again, clean
      }
      ASSERT_GT(residentBytes(path), 0);
      const qint64 medium = FileHandle::mediumReadBytes(), direct = FileHandle::directReadBytes();
      bool fromDisk = false;
      EXPECT_EQ(xxh64OfFile(path, 8 * MiB, &fromDisk), whole.finalize());
      EXPECT_TRUE(fromDisk);
      EXPECT_EQ(FileHandle::mediumReadBytes() - medium, size);
      EXPECT_EQ(FileHandle::directReadBytes() - direct, size);
      if (map) mapped.unmap(map);
      if (!mappedMeanwhile) {
        EXPECT_EQ(residentBytes(path), 0);
      }
    }
  }
}

TEST(FileSample, SamePositionsAndFingerprint) {
  EXPECT_EQ(FileSample::positions(100), (QList<qint64>{0, 0, 0}));
  EXPECT_EQ(FileSample::positions(65536), (QList<qint64>{0, 0, 0}));
  EXPECT_EQ(FileSample::positions(10'000'000), (QList<qint64>{0, 4'967'232, 9'934'464}));

  const QString dir = vantel::test::makeTempDir();
  const QString a = dir + QStringLiteral("/a"), b = dir + QStringLiteral("/b");
  writeRandomFile(a, 3 * MiB, 1);
  writeRandomFile(b, 3 * MiB, 1);
  EXPECT_TRUE(FileSample::same(a, b, 3 * MiB));
  EXPECT_EQ(FileSample::fingerprint(a, 3 * MiB), FileSample::fingerprint(b, 3 * MiB));

  // A byte outside the three samples is not seen; one inside the middle sample is.
  auto flip = [](const QString& path, qint64 at) {
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.seek(at);
    char c;
    f.getChar(&c);
    f.seek(at);
    f.putChar(char(c ^ 0x5a));
  };
  flip(b, 1 * MiB);
  EXPECT_TRUE(FileSample::same(a, b, 3 * MiB));
  flip(b, 3 * MiB / 2);
  EXPECT_FALSE(FileSample::same(a, b, 3 * MiB));
  EXPECT_NE(FileSample::fingerprint(a, 3 * MiB), FileSample::fingerprint(b, 3 * MiB));

  // Unreadable files count as alike and have no fingerprint.
  EXPECT_TRUE(FileSample::same(a, dir + QStringLiteral("/absent"), 3 * MiB));
  EXPECT_TRUE(FileSample::same(a, b, 0));
  EXPECT_EQ(FileSample::fingerprint(dir + QStringLiteral("/absent"), 10), QString());
  EXPECT_EQ(FileSample::fingerprint(a, 0), QString());
}

TEST(FileSample, SmallFileIsHashedThreeTimesWithoutPadding) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/small");
  writeRandomFile(path, 1024, 4);
  const QByteArray bytes = vantel::test::readFile(path);
  XXH64Hasher h;
  for (int i = 0; i < 3; ++i) h.update(bytes);
  EXPECT_EQ(FileSample::fingerprint(path, 1024), QString::number(h.finalize(), 16));
  // Whatever the size, the three samples as each is read on its own: at 0, around the middle and at the end, each of
  // at most 64 KiB and cut short where the file ends.
  const QString dir = vantel::test::makeTempDir();
  for (const qint64 size :
       {qint64(65'535), qint64(65'536), qint64(100'000), qint64(3 * 65'536), qint64(3 * 65'536 + 1), qint64(500'000)}) {
    const QString file = dir + QStringLiteral("/s%1").arg(size);
    writeRandomFile(file, size, quint64(size));
    const QByteArray content = vantel::test::readFile(file);
    XXH64Hasher samples;
    for (const qint64 at : FileSample::positions(size)) samples.update(content.mid(at, FileSample::sampleSize));
    EXPECT_EQ(FileSample::fingerprint(file, size), QString::number(samples.finalize(), 16)) << size;
    // A file shorter than listed: its samples end where it ends, none starts past its end.
    XXH64Hasher cut;
    const QList<qint64> listed = FileSample::positions(size + 40'000);
    bool past = false;
    for (const qint64 at : listed) {
      past = past || at >= size;
      cut.update(content.mid(at, FileSample::sampleSize));
    }
    EXPECT_EQ(FileSample::fingerprint(file, size + 40'000), past ? QString() : QString::number(cut.finalize(), 16))
        << size;
  }
  // Two files of 100 bytes differing at the last byte: the whole content is compared.
  const QString x = path + QStringLiteral("x"), y = path + QStringLiteral("y");
  vantel::test::writeFile(x, QByteArray(99, 'a') + 'b');
  vantel::test::writeFile(y, QByteArray(99, 'a') + 'c');
  EXPECT_FALSE(FileSample::same(x, y, 100));
}

TEST(CardHashCheck, MismatchesAreTextComparisons) {
  auto result = [](const char* target, quint64 hash) {
    return CopyResult(PlannedCopy{CardFile{}, QString::fromUtf8(target)}, hash, {});
  };
  const QList<CopyResult> results{result("A/1.MOV", 0xab), result("A/2.MOV", 0xcd), result("A/3.MOV", 0xef)};
  EXPECT_TRUE(CardHashCheck::mismatches(results, {}).isEmpty());
  const QHash<QString, QString> known{{QStringLiteral("A/1.MOV"), xxh64Hex(0xab)},
                                      {QStringLiteral("A/2.MOV"), xxh64Hex(0xcd).toUpper()},
                                      {QStringLiteral("A/3.MOV"), xxh64Hex(0xee)}};
  EXPECT_EQ(CardHashCheck::mismatches(results, known),
            (QStringList{QStringLiteral("A/2.MOV"), QStringLiteral("A/3.MOV")}));
}

TEST(CardHashCheck, NotSavedTwiceCountsDistinctDisksHoldingTheCardsBytes) {
  const QDateTime date = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
  const auto file = [&](const char* name) { return FileFingerprint{QString::fromUtf8(name), 10, date}; };
  const FileFingerprint twice = file("DCIM/A.MOV"), once = file("DCIM/B.MOV"), sameDisk = file("DCIM/C.MOV"),
                        never = file("DCIM/D.MOV"), lookAlike = file("DCIM/E.MOV"), split = file("DCIM/F.MOV");
  const QString w = QStringLiteral("W"), b = QStringLiteral("B");
  const QHash<FileFingerprint, CardHashCheck::DisksByDigest> verifiedOn{
      {twice, {{0xa, {w, b}}}},                                // e.g. one disk by one import, the other by another
      {once, {{0xb, {w}}}},         {sameDisk, {{0xc, {w}}}},  // verified on the same disk by two imports
      {lookAlike, {{0xe, {w, b}}}}, {split, {{0xf, {w}}, {0xf0, {b}}}},  // each disk holds other bytes
  };
  // The card's bytes: the look-alike's are not those of its copies.
  const QHash<FileFingerprint, quint64> card{{twice, 0xa}, {once, 0xb},       {sameDisk, 0xc},
                                             {never, 0xd}, {lookAlike, 0xee}, {split, 0xf}};
  int reads = 0;
  const CardHashCheck::CardDigest read = [&](const FileFingerprint& f) -> std::optional<quint64> {
    ++reads;
    return card.value(f);
  };
  EXPECT_EQ(CardHashCheck::notSavedTwice({}, verifiedOn, read), 0);
  EXPECT_EQ(CardHashCheck::notSavedTwice({twice}, verifiedOn, read), 0);
  reads = 0;
  EXPECT_EQ(CardHashCheck::notSavedTwice({twice, once, sameDisk, never, lookAlike, split}, verifiedOn, read), 5);
  EXPECT_EQ(reads, 2) << "only the files with a digest on two disks are read from the card";
  EXPECT_EQ(CardHashCheck::notSavedTwice({twice}, verifiedOn, {}), 1);  // bytes never read: not known as saved
  EXPECT_EQ(CardHashCheck::notSavedTwice({twice}, verifiedOn,
                                         [](const FileFingerprint&) { return std::optional<quint64>(); }),
            1);
  EXPECT_EQ(fingerprintOf(CardFile{QStringLiteral("/media/op/C/DCIM/A.MOV"), QStringLiteral("DCIM/A.MOV"), 10, date,
                                   MediaKind::video}),
            twice);
}

TEST(IngestPlannerSelect, KeepsSidecarsOfPickedClipsOnly) {
  auto copy = [](const char* path, qint64 size, MediaKind kind) {
    return PlannedCopy{CardFile{QString(), QString::fromUtf8(path), size, {}, kind}, QString::fromUtf8(path)};
  };
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Test")), {}, {}, {}, 0, {}};
  plan.camera = QStringLiteral("FX3");
  plan.copies = {copy("M4ROOT/CLIP/C0001.MP4", 100, MediaKind::video),
                 copy("M4ROOT/CLIP/C0001M01.XML", 5, MediaKind::sidecar),
                 copy("M4ROOT/CLIP/C0002.MP4", 200, MediaKind::video),
                 copy("M4ROOT/CLIP/C0002M01.XML", 6, MediaKind::sidecar),
                 copy("M4ROOT/OTHER/C0001M01.XML", 7, MediaKind::sidecar)};
  plan.totalBytes = 318;
  const IngestPlan picked = IngestPlanner::select(plan, {QStringLiteral("M4ROOT/CLIP/C0001.MP4"),
                                                         QStringLiteral("M4ROOT/CLIP/C0002M01.XML")});
  QStringList paths;
  for (const auto& c : picked.copies) paths.append(c.source.relativePath);
  EXPECT_EQ(paths, (QStringList{QStringLiteral("M4ROOT/CLIP/C0001.MP4"), QStringLiteral("M4ROOT/CLIP/C0001M01.XML")}));
  EXPECT_EQ(picked.totalBytes, 105);
  EXPECT_EQ(picked.camera, QStringLiteral("FX3"));
  const IngestPlan none = IngestPlanner::select(plan, {});
  EXPECT_TRUE(none.copies.isEmpty());
  EXPECT_EQ(none.totalBytes, 0);
}
