#include "core/copy/xxh64.h"
#include "core/copy/tests/copy_fixture.h"
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace copytest;

namespace {

constexpr qint64 killedAt = 100 * MiB + MiB / 2;  // 100.5 MiB

struct Disks {
  QString base = vantel::test::makeTempDir(QStringLiteral("resume"));
  Card card{base + QStringLiteral("/CARD")};
  Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  Destination backup = destination(base + QStringLiteral("/SECOURS"), QStringLiteral("UUID-BACKUP"));
  QString partOnWork(const QString& rel) const {
    return work.rootPath + QStringLiteral("/P-Test/") + rel + QStringLiteral(".part");
  }
  QString partOnBackup(const QString& rel) const {
    return backup.rootPath + QStringLiteral("/P-Test/") + rel + QStringLiteral(".part");
  }
};

// Runs the helper until it has written about 100.5 MiB to both disks, then kills it with SIGKILL.
void copyAndKill(const Disks& disks, const CardFile& file) {
  ChildProcess helper(vantel::test::binDir() + QStringLiteral("/core_copy_resume_helper"),
                      {file.path, file.relativePath, disks.work.rootPath, disks.backup.rootPath,
                       QString::number(MiB / 2), QString::number(killedAt)},
                      {ChildProcess::ErrorOutput::merged, false, std::nullopt});
  QByteArray out;
  ASSERT_EQ(helper.readUntil(out, "ready", 0, ChildProcess::deadlineAfter(60)), ChildProcess::Read::marker)
      << out.toStdString();
  helper.signalGroup(SIGKILL);
  EXPECT_EQ(helper.waitForExit(ChildProcess::deadlineAfter(60)), (ChildProcess::Exit{true, SIGKILL}));
}

qint64 firstCopyingBytes(const Recorder& rec) {
  for (const CopyProgress& p : rec.values)
    if (p.phase.kind == CopyProgress::Phase::Kind::copying) return p.bytesDone;
  return -1;
}

void expectVerified(const Disks& disks, const QList<CopyResult>& results, const CardFile& file) {
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].verifiedCopies(), 2);
  EXPECT_EQ(xxh64Hex(results[0].sourceHash), xxhsum(file.path));
  EXPECT_EQ(xxhsum(disks.work.rootPath + QStringLiteral("/P-Test/") + file.relativePath),
            xxh64Hex(results[0].sourceHash));
  EXPECT_EQ(xxhsum(disks.backup.rootPath + QStringLiteral("/P-Test/") + file.relativePath),
            xxh64Hex(results[0].sourceHash));
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

// The next run over the whole card leaves every file verified on both disks and no partial copy behind.
void expectTheNextRunCompletes(const Disks& disks, const QList<CardFile>& files) {
  const auto results = copier({disks.work, disks.backup}).run(disks.card.plan, {});
  ASSERT_EQ(results.size(), files.size());
  for (qsizetype i = 0; i < files.size(); ++i) {
    EXPECT_EQ(results[i].verifiedCopies(), 2) << files[i].relativePath.toStdString();
    for (const Destination& d : {disks.work, disks.backup})
      EXPECT_EQ(xxhsum(d.rootPath + QStringLiteral("/P-Test/") + files[i].relativePath), xxhsum(files[i].path));
  }
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

}  // namespace

// Killed after 100.5 MiB of 300 MiB: the next run keeps 100 MiB, checks them against the card and writes the rest.
// Below 256 MiB, or when the kept part does not match, everything is written again.
TEST(Resume, CopyKilledMidFileResumesFromWholeMebibytes) {
  const struct {
    const char* name;
    qint64 size;
    bool spoilFirstMiB;
    qint64 firstReport;
    qint64 carriedOver;  // of the bytes done, those this run did not move
  } cases[] = {
      {"300 MiB resumed", 300 * MiB, false, 104'857'600, 100 * MiB},
      {"200 MiB starts again", 200 * MiB, false, 8 * MiB, 0},
      {"first MiB differs", 300 * MiB, true, 8 * MiB, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Disks disks;
    const CardFile file = disks.card.add(QStringLiteral("DCIM/C0001.MP4"), t.size, 11);
    copyAndKill(disks, file);
    ASSERT_EQ(QFileInfo(disks.partOnWork(file.relativePath)).size(), killedAt);
    ASSERT_EQ(QFileInfo(disks.partOnBackup(file.relativePath)).size(), killedAt);
    EXPECT_TRUE(FileIO::isOwnPart(disks.partOnWork(file.relativePath)));
    if (t.spoilFirstMiB) {
      QFile f(disks.partOnBackup(file.relativePath));
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      f.seek(1000);
      f.write("x");
    }
    Recorder rec;
    VerifiedCopier resumed = copier({disks.work, disks.backup});
    const auto results = resumed.run(disks.card.plan, rec.callback());
    EXPECT_EQ(firstCopyingBytes(rec), t.firstReport);
    EXPECT_EQ(resumed.bytesCarriedOver(), t.carriedOver);
    expectVerified(disks, results, file);
  }
}

// Which partial copies count: every missing disk must hold one, only whole MiB are kept, never past the source.
TEST(Resume, ResumeOffsetFromThePartialCopiesOfTheMissingDisks) {
  constexpr qint64 size = 12 * MiB + 300;
  const struct {
    const char* name;
    qint64 onWork;    // bytes of the source in the work disk's partial copy; -1: none
    qint64 onBackup;  // the same for the backup disk; -2: the final file is already there
    qint64 resumeMin;
    qint64 firstReport;
  } cases[] = {
      {"both at 5.5 MiB", 5 * MiB + MiB / 2, 5 * MiB + MiB / 2, 4 * MiB, 5 * MiB},
      {"one disk has none", 5 * MiB + MiB / 2, -1, 4 * MiB, 1 * MiB},
      {"900 KiB is not a MiB", qint64(900) * 1024, qint64(900) * 1024, 4 * MiB, 1 * MiB},
      {"source too small to resume", 5 * MiB + MiB / 2, 5 * MiB + MiB / 2, 16 * MiB, 1 * MiB},
      {"backup already holds the file", 7 * MiB + 5, -2, 4 * MiB, 7 * MiB},
      {"partial longer than the source", size + 2 * MiB, size + 2 * MiB, 4 * MiB, 12 * MiB},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Disks disks;
    const CardFile file = disks.card.add(QStringLiteral("C0001.MP4"), size, 5);
    const QByteArray bytes = vantel::test::readFile(file.path);
    auto writePart = [&](const QString& path, qint64 n) {
      // Past the source's end, the partial copy holds other bytes.
      QByteArray content = bytes.left(n);
      if (n > size) content += QByteArray(n - size, 'z');
      ASSERT_TRUE(vantel::test::writeFile(path, content));
      FileIO::markOwnPart(path);  // as the copy that stopped left it
    };
    if (t.onWork >= 0) writePart(disks.partOnWork(file.relativePath), t.onWork);
    if (t.onBackup >= 0) writePart(disks.partOnBackup(file.relativePath), t.onBackup);
    if (t.onBackup == -2) {
      ASSERT_TRUE(vantel::test::writeFile(disks.backup.rootPath + QStringLiteral("/P-Test/C0001.MP4"), bytes));
    }
    Recorder rec;
    const auto results =
        copier({disks.work, disks.backup}, 1 * MiB, true, true, t.resumeMin).run(disks.card.plan, rec.callback());
    EXPECT_EQ(firstCopyingBytes(rec), t.firstReport);
    expectVerified(disks, results, file);
  }
}

// Small files are flushed in groups: a copy killed in the middle of a card of them leaves, under their own names,
// only copies that match the card (the others stay partial copies of our own), and the next run puts the rest in
// place, each verified on both disks.
TEST(Resume, CardOfSmallFilesKilledMidGroupLeavesOnlyMatchingCopiesInPlace) {
  Disks disks;
  QList<CardFile> files;
  for (int i = 0; i < 120; ++i)
    files.append(
        disks.card.add(QStringLiteral("DCIM/DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')), 96 * 1024 + i, i + 1));
  ChildProcess helper(vantel::test::binDir() + QStringLiteral("/core_copy_resume_helper"),
                      {QStringLiteral("--files"), disks.card.root, disks.work.rootPath, disks.backup.rootPath,
                       QStringLiteral("37")},
                      {ChildProcess::ErrorOutput::merged, false, std::nullopt});
  QByteArray out;
  ASSERT_EQ(helper.readUntil(out, "ready", 0, ChildProcess::deadlineAfter(60)), ChildProcess::Read::marker)
      << out.toStdString();
  helper.signalGroup(SIGKILL);
  EXPECT_EQ(helper.waitForExit(ChildProcess::deadlineAfter(60)), (ChildProcess::Exit{true, SIGKILL}));

  int inPlace = 0;
  for (const CardFile& f : files) {
    for (const Destination& d : {disks.work, disks.backup}) {
      const QString final = d.rootPath + QStringLiteral("/P-Test/") + f.relativePath;
      if (!QFileInfo::exists(final)) continue;
      ++inPlace;
      EXPECT_EQ(xxhsum(final), xxhsum(f.path)) << final.toStdString();
      EXPECT_FALSE(QFileInfo::exists(final + QStringLiteral(".part"))) << final.toStdString();
    }
  }
  // The kill came after 37 files were counted and before the card's end.
  EXPECT_GE(inPlace, 2 * 36);
  EXPECT_LT(inPlace, 2 * files.size());

  expectTheNextRunCompletes(disks, files);
}

// The flushes of a group of small files run side by side, and a clip is flushed while the next one is read: a copy
// killed while one file's backup copy is still to be flushed, the flushes and re-reads around it going on, has put
// in place no copy of that file nor of any file after it, and only copies that match the card before it.
TEST(Resume, CardKilledWhileAFlushIsAwaitedKeepsPlanOrder) {
  const struct {
    const char* what;
    int files;
    qint64 size;
    int held;
    int leastInPlace;  // copies surely in place before the held file: a whole group flushed, read back and moved
  } cases[] = {
      // The held file in the second group of 128 small files.
      {"small files", 300, 80 * 1024, 150, 2 * 128},
      {"clips", 5, 20 * MiB, 2, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Disks disks;
    QList<CardFile> files;
    for (int i = 0; i < k.files; ++i)
      files.append(disks.card.add(QStringLiteral("DCIM/DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')), k.size + i, i + 1));
    ChildProcess helper(vantel::test::binDir() + QStringLiteral("/core_copy_resume_helper"),
                        {QStringLiteral("--in-flush"), disks.card.root, disks.work.rootPath, disks.backup.rootPath,
                         files[k.held].relativePath},
                        {ChildProcess::ErrorOutput::merged, false, std::nullopt});
    QByteArray out;
    ASSERT_EQ(helper.readUntil(out, "ready", 0, ChildProcess::deadlineAfter(60)), ChildProcess::Read::marker)
        << out.toStdString();
    // The flushes and re-reads that do not wait on the held one end, as they would have: the copies before it come
    // into place while it is held (bounded: a copier that waited on it would never get there).
    const auto inPlaceBefore = [&] {
      int n = 0;
      for (qsizetype i = 0; i < k.held; ++i)
        for (const Destination& d : {disks.work, disks.backup})
          n += QFileInfo::exists(d.rootPath + QStringLiteral("/P-Test/") + files[i].relativePath) ? 1 : 0;
      return n;
    };
    for (int waited = 0; waited < 30000 && inPlaceBefore() < k.leastInPlace; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // and what follows them, if anything would
    helper.signalGroup(SIGKILL);
    EXPECT_EQ(helper.waitForExit(ChildProcess::deadlineAfter(60)), (ChildProcess::Exit{true, SIGKILL}));

    int inPlace = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
      for (const Destination& d : {disks.work, disks.backup}) {
        const QString final = d.rootPath + QStringLiteral("/P-Test/") + files[i].relativePath;
        if (i >= k.held) {
          EXPECT_FALSE(QFileInfo::exists(final)) << final.toStdString();
          continue;
        }
        if (!QFileInfo::exists(final)) continue;
        ++inPlace;
        EXPECT_EQ(xxhsum(final), xxhsum(files[i].path)) << final.toStdString();
      }
    }
    EXPECT_GE(inPlace, k.leastInPlace);
    EXPECT_TRUE(QFileInfo::exists(disks.partOnBackup(files[k.held].relativePath)));

    expectTheNextRunCompletes(disks, files);
  }
}
