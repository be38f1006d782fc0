#include "core/copy/cancellation_error.h"
#include "core/events/card_verdict.h"
#include "core/copy/xxh64.h"
#include "core/copy/tests/copy_fixture.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>

#include <QElapsedTimer>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/ioctl.h>

#include <linux/magic.h>

using namespace copytest;
using Kind = CopyProgress::Phase::Kind;

namespace {

// Whether two runs both end within a minute (waiting on each other would last for ever; a busy machine takes
// seconds); stopped when not, and their errors swallowed: what they copied is the test's to judge.
bool bothEnd(std::future<void>& a, std::future<void>& b, std::stop_source& stop) {
  const bool finished = a.wait_for(std::chrono::seconds(60)) == std::future_status::ready &&
                        b.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!finished) stop.request_stop();
  try {
    a.get();
    b.get();
  } catch (const std::exception&) {
  }
  return finished;
}

void flipByte(const QString& path, qint64 at) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
  f.seek(at);
  char c = 0;
  f.getChar(&c);
  f.seek(at);
  f.putChar(char(c ^ 0x01));
}

struct Disks {
  QString base = vantel::test::makeTempDir(QStringLiteral("copy"));
  Card card{base + QStringLiteral("/CARD")};
  Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  Destination backup = destination(base + QStringLiteral("/SECOURS"), QStringLiteral("UUID-BACKUP"));
  QString onWork(const QString& relative) const { return work.rootPath + QStringLiteral("/P-Test/") + relative; }
  QString onBackup(const QString& relative) const { return backup.rootPath + QStringLiteral("/P-Test/") + relative; }
};

}  // namespace

// The main road: empty file, exact multiple of the block size, a large file and small ones, to two disks.
TEST(VerifiedCopier, CopiesEveryFileToTwoDisksAndVerifiesThem) {
  Disks disks;
  disks.card.add(QStringLiteral("DCIM/EMPTY.MOV"), 0);
  disks.card.add(QStringLiteral("DCIM/C0001.MP4"), 16 * MiB, 2);
  disks.card.add(QStringLiteral("DCIM/C0002.MP4"), 300 * MiB, 3);
  disks.card.add(QStringLiteral("DCIM/C0002M01.XML"), 1234, 4, MediaKind::sidecar);
  disks.card.add(QStringLiteral("MISC/INDEX.BIN"), 1, 5, MediaKind::sidecar);
  VerifiedCopier c = copier({disks.work, disks.backup});
  Recorder rec;
  const qint64 mediumBefore = FileHandle::mediumReadBytes();
  const QList<CopyResult> results = c.run(disks.card.plan, rec.callback());
  const qint64 mediumRead = FileHandle::mediumReadBytes() - mediumBefore;

  ASSERT_EQ(results.size(), 5);
  const bool onDisk = fileSystemType(disks.base) != TMPFS_MAGIC;
  for (const CopyResult& r : results) {
    const QString rel = r.file.relativeTarget;
    EXPECT_EQ(r.file, disks.card.plan.copies[results.indexOf(r)]);
    EXPECT_EQ(r.verified,
              (QMap<QString, bool>{{QStringLiteral("UUID-WORK"), true}, {QStringLiteral("UUID-BACKUP"), true}}))
        << rel.toStdString();
    EXPECT_EQ(xxh64Hex(r.sourceHash), xxhsum(r.file.source.path));
    for (const QString& copy : {disks.onWork(rel), disks.onBackup(rel)}) {
      // Flushed and dropped from the page cache: the re-read came from the disk, and left nothing cached.
      if (onDisk) {
        EXPECT_EQ(residentBytes(copy), 0) << copy.toStdString();
      }
      EXPECT_EQ(xxhsum(copy), xxh64Hex(r.sourceHash)) << copy.toStdString();
      EXPECT_EQ(FileIO::modificationDate(copy), r.file.source.modified) << copy.toStdString();
    }
  }
  EXPECT_EQ(xxh64Hex(results[0].sourceHash), QStringLiteral("ef46db3751d8e999"));
  if (onDisk) {
    EXPECT_GE(mediumRead, 2 * disks.card.plan.totalBytes);
  }
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());

  // Progress: copying values for each file, one verifying value per disk and file, one done at the end.
  ASSERT_FALSE(rec.values.isEmpty());
  EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::done());
  EXPECT_EQ(rec.count(Kind::done), 1);
  EXPECT_EQ(rec.count(Kind::verifying), 10);
  EXPECT_EQ(rec.count(Kind::copying), 2 + 38 + 2);  // 16 MiB in 2 blocks, 300 MiB in 38, two small; none for 0 bytes
  EXPECT_EQ(rec.values.last().bytesDone, 3 * disks.card.plan.totalBytes);
  EXPECT_EQ(rec.values.last().bytesTotal, 3 * disks.card.plan.totalBytes);
  qint64 previous = 0;
  for (const CopyProgress& p : rec.values) {
    EXPECT_GE(p.bytesDone, previous);
    previous = p.bytesDone;
  }
  expectTablesClear();
}

TEST(VerifiedCopier, EmptyPlanReportsDoneOnce) {
  Disks disks;
  Recorder rec;
  EXPECT_TRUE(copier({disks.work}).run(disks.card.plan, rec.callback()).isEmpty());
  ASSERT_EQ(rec.values.size(), 1);
  EXPECT_EQ(rec.values[0].phase, CopyProgress::Phase::done());
  EXPECT_EQ(rec.values[0].bytesDone, 0);
}

// Reading a card writes nothing to it, not even the access times that a relatime mount would bring forward on a
// first read after a write: neither the copy pass, nor the prefetch of small files, nor the card's own re-read.
TEST(VerifiedCopier, ReadingLeavesAccessTimesAlone) {
  Disks disks;
  disks.card.add(QStringLiteral("DCIM/C0001.MP4"), 20 * MiB, 2);
  disks.card.add(QStringLiteral("DCIM/C0001M01.XML"), 900, 3, MediaKind::sidecar);
  const auto accessed = [](const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(FileIO::nativePath(path).constData(), &st), 0) << path.toStdString();
    return qint64(st.st_atim.tv_sec);
  };
  // Older than the modification: the kernel would bring it forward on the next read.
  for (const PlannedCopy& copy : disks.card.plan.copies) {
    const timespec times[2] = {{1'000'000, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, FileIO::nativePath(copy.source.path).constData(), times, 0), 0);
  }
  const QList<CopyResult> results =
      copier({disks.work, disks.backup}, 8 * MiB, true, true, 256 * MiB, true).run(disks.card.plan, {});
  ASSERT_EQ(results.size(), 2);
  for (const CopyResult& r : results) {
    EXPECT_EQ(r.verifiedCopies(), 2) << r.file.relativeTarget.toStdString();
    EXPECT_EQ(accessed(r.file.source.path), 1'000'000) << r.file.source.path.toStdString();
  }
}

// A copy that differs is deleted and not verified, never an error; the other disk and the next file go on.
TEST(VerifiedCopier, CorruptedPartialCopyIsFalseOnThatDiskOnly) {
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 10 * MiB + 17, 1);
  disks.card.add(QStringLiteral("A002.MOV"), 3 * MiB, 2);
  VerifiedCopier c = copier({disks.work, disks.backup});
  VerifiedCopier::Hooks hooks;
  hooks.beforeVerify = [&](const QString& part) {
    if (part == disks.onBackup(QStringLiteral("A001.MOV.part"))) flipByte(part, 5 * MiB);
  };
  c.setHooks(hooks);
  const auto results = c.run(disks.card.plan, {});
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0].verified.value(QStringLiteral("UUID-WORK")), true);
  EXPECT_EQ(results[0].verified.value(QStringLiteral("UUID-BACKUP")), false);
  EXPECT_EQ(results[0].verifiedCopies(), 1);
  EXPECT_TRUE(QFileInfo::exists(disks.onWork(QStringLiteral("A001.MOV"))));
  EXPECT_FALSE(QFileInfo::exists(disks.onBackup(QStringLiteral("A001.MOV"))));
  EXPECT_EQ(results[1].verifiedCopies(), 2);
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  // The card is not called formatable.
  CardVerdict::Input in;
  for (const CopyResult& r : results) in.failed += r.verified.values().contains(false) ? 1 : 0;
  const CardVerdict verdict = CardVerdict::decide(in);
  EXPECT_FALSE(verdict.formatable);
  EXPECT_FALSE(verdict.eject);
  EXPECT_TRUE(verdict.message.startsWith(QLatin1String("1 fichier(s) illisible(s)")));
}

// What a run does, in the order it does it: the hooks, the first copying value of each file, every verifying value,
// and what a progress callback saw at that moment.
struct Timeline {
  std::mutex mutex;
  QStringList events;
  void add(const QString& event) {
    std::lock_guard lock(mutex);
    events.append(event);
  }
  qsizetype at(const QString& event) {
    std::lock_guard lock(mutex);
    return events.indexOf(event);
  }
};

// The partial copies this process holds open.
QStringList openParts() {
  QStringList parts;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
    if (target.endsWith(QLatin1String(".part"))) parts.append(target);
  }
  return parts;
}

// Records the timeline of a run of the card's plan. The copies of file `checked` are flushed while the next file is
// copied and read back once they are flushed, while later files are copied. So that the run's pace does not decide
// it, the flush of file `checked` waits until the file after the next begins, and that file's copy begins only once
// every file up to `checked` is flushed; its copying values then wait until the files before `checked` are read
// back and, in the value after the re-read of file `checked` began, until both its copies have been read back
// (giving up after two minutes, so that a run that reads back only after copying fails instead of hanging), and note
// whether they had been and whether that file was already in place then.
QList<CopyResult> runWithTimeline(VerifiedCopier& c, const Disks& disks, int checked, Timeline& timeline,
                                  const std::function<void(const QString&)>& beforeVerify = {}) {
  const IngestPlan& plan = disks.card.plan;
  const QString checkedName = plan.copies[checked].relativeTarget;
  const QString laterName = plan.copies[checked + 2].source.relativePath;
  QStringList earlierParts;
  qint64 earlierBytes = 0;
  for (int i = 0; i <= checked; ++i) {
    for (const QString& part : {disks.onWork(plan.copies[i].relativeTarget + QStringLiteral(".part")),
                                disks.onBackup(plan.copies[i].relativeTarget + QStringLiteral(".part"))})
      earlierParts.append(QFileInfo(part).absoluteFilePath());
    if (i < checked) earlierBytes += 2 * plan.copies[i].source.size;
  }
  const qint64 readAtStart = FileHandle::checkReadBytes();
  qint64 readBefore = -1;
  std::atomic<bool> laterBegun{false};
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&](int index) {
    timeline.add(QStringLiteral("file %1").arg(index));
    if (index != checked + 2) return;
    laterBegun = true;
    QElapsedTimer clock;
    clock.start();
    const auto flushing = [&] {
      const QStringList open = openParts();
      return std::any_of(earlierParts.cbegin(), earlierParts.cend(),
                         [&](const QString& p) { return open.contains(p); });
    };
    while (flushing() && clock.elapsed() < 120'000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The flushers count themselves done just after closing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  hooks.beforeFlush = [&](const QString& part) {
    if (!part.endsWith(checkedName + QStringLiteral(".part"))) return;
    for (int i = 0; i < 120'000 && !laterBegun; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  hooks.beforeVerify = [&](const QString& part) {
    if (part == disks.onWork(checkedName + QStringLiteral(".part"))) readBefore = FileHandle::checkReadBytes();
    if (beforeVerify) beforeVerify(part);
    timeline.add(QStringLiteral("re-read ") + part.mid(disks.base.size() + 1));
  };
  c.setHooks(hooks);
  QSet<QString> copying;
  bool waited = false;
  const auto progress = [&](const CopyProgress& p) {
    const QString file = p.currentFile.value_or(QString());
    if (p.phase.kind == Kind::verifying) timeline.add(QStringLiteral("verified ") + file);
    if (p.phase.kind != Kind::copying) return;
    if (!copying.contains(file)) {
      copying.insert(file);
      timeline.add(QStringLiteral("copying ") + file);
      return;
    }
    if (file != laterName || waited) return;
    QElapsedTimer clock;
    clock.start();
    if (readBefore < 0) {
      // The files before are read back first; file `checked` follows at the run's next look.
      while (FileHandle::checkReadBytes() - readAtStart < earlierBytes && clock.elapsed() < 120'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return;
    }
    waited = true;
    const qint64 wanted = 2 * plan.copies[checked].source.size;
    while (FileHandle::checkReadBytes() - readBefore < wanted && clock.elapsed() < 120'000)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (FileHandle::checkReadBytes() - readBefore >= wanted) timeline.add(QStringLiteral("read back while copying"));
    if (!QFileInfo::exists(disks.onWork(checkedName)) && !QFileInfo::exists(disks.onBackup(checkedName)))
      timeline.add(QStringLiteral("not yet in place"));
  };
  return c.run(plan, progress);
}

// A file's copies are flushed while the next file is copied and read back while the next ones are, and the file
// counts only once they matched: its re-read begins and completes while the file after the next is copied, and the
// file is neither in place nor counted as verified until it is settled, in plan order.
TEST(VerifiedCopier, AFileIsFlushedAndReadBackWhileTheNextOnesAreCopied) {
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 4 * MiB + 5, 1);
  disks.card.add(QStringLiteral("A002.MOV"), 3 * MiB, 2);
  disks.card.add(QStringLiteral("A003.MOV"), 6 * MiB, 3);
  VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
  Timeline t;
  const auto results = runWithTimeline(c, disks, 0, t);
  ASSERT_EQ(results.size(), 3);
  for (const CopyResult& r : results) EXPECT_EQ(r.verifiedCopies(), 2);
  EXPECT_EQ(t.events.join(QLatin1Char('\n')).toStdString(),
            QStringList({
                            QStringLiteral("file 0"),
                            QStringLiteral("copying A001.MOV"),
                            QStringLiteral("file 1"),
                            QStringLiteral("copying A002.MOV"),
                            QStringLiteral("file 2"),
                            QStringLiteral("copying A003.MOV"),
                            QStringLiteral("re-read TRAVAIL/P-Test/A001.MOV.part"),
                            QStringLiteral("re-read SECOURS/P-Test/A001.MOV.part"),
                            QStringLiteral("read back while copying"),
                            QStringLiteral("not yet in place"),
                            QStringLiteral("verified A001.MOV"),
                            QStringLiteral("verified A001.MOV"),
                            QStringLiteral("re-read TRAVAIL/P-Test/A002.MOV.part"),
                            QStringLiteral("re-read SECOURS/P-Test/A002.MOV.part"),
                            QStringLiteral("verified A002.MOV"),
                            QStringLiteral("verified A002.MOV"),
                            QStringLiteral("re-read TRAVAIL/P-Test/A003.MOV.part"),
                            QStringLiteral("re-read SECOURS/P-Test/A003.MOV.part"),
                            QStringLiteral("verified A003.MOV"),
                            QStringLiteral("verified A003.MOV"),
                        })
                .join(QLatin1Char('\n'))
                .toStdString());
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  expectTablesClear();
}

// A byte flipped in the backup's copy of the second file, found by a re-read that runs while later files are
// copied: that file is false on the backup only, the files around it are verified on both disks.
TEST(VerifiedCopier, FlippedByteFoundWhileLaterFilesAreCopiedFailsOnlyThatFileOnThatDisk) {
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 3 * MiB, 1);
  disks.card.add(QStringLiteral("A002.MOV"), 4 * MiB + 1, 2);
  disks.card.add(QStringLiteral("A003.MOV"), 2 * MiB, 3);
  disks.card.add(QStringLiteral("A004.MOV"), 6 * MiB, 4);
  VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
  Timeline t;
  const auto results = runWithTimeline(c, disks, 1, t, [&](const QString& part) {
    if (part == disks.onBackup(QStringLiteral("A002.MOV.part"))) flipByte(part, 2 * MiB + 3);
  });
  ASSERT_EQ(results.size(), 4);
  const QMap<QString, bool> both{{QStringLiteral("UUID-WORK"), true}, {QStringLiteral("UUID-BACKUP"), true}};
  EXPECT_EQ(results[0].verified, both);
  EXPECT_EQ(results[1].verified,
            (QMap<QString, bool>{{QStringLiteral("UUID-WORK"), true}, {QStringLiteral("UUID-BACKUP"), false}}));
  EXPECT_EQ(results[2].verified, both);
  EXPECT_EQ(results[3].verified, both);
  // The mismatch was in hand while the fourth file was being copied, before the second was settled.
  EXPECT_LT(t.at(QStringLiteral("file 3")), t.at(QStringLiteral("copying A004.MOV")));
  EXPECT_LT(t.at(QStringLiteral("copying A004.MOV")), t.at(QStringLiteral("read back while copying")));
  EXPECT_LT(t.at(QStringLiteral("read back while copying")), t.at(QStringLiteral("verified A002.MOV")));
  EXPECT_GE(t.at(QStringLiteral("not yet in place")), 0);
  EXPECT_EQ(xxhsum(disks.onWork(QStringLiteral("A002.MOV"))), xxh64Hex(results[1].sourceHash));
  EXPECT_FALSE(QFileInfo::exists(disks.onBackup(QStringLiteral("A002.MOV"))));
  for (const QString& name : {QStringLiteral("A001.MOV"), QStringLiteral("A003.MOV"), QStringLiteral("A004.MOV")}) {
    EXPECT_EQ(xxhsum(disks.onBackup(name)), xxhsum(disks.card.root + QLatin1Char('/') + name));
    EXPECT_EQ(xxhsum(disks.onWork(name)), xxhsum(disks.card.root + QLatin1Char('/') + name));
  }
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  expectTablesClear();
}

// A card of small files: the flush of one file does not hold the copy of the next, several are flushed at once on
// each disk (where the file system syncs whole, by one sync of it for many files), and each file still counts only
// after its own flush on both disks, the sync that covers it and its own re-read, in plan order.
TEST(VerifiedCopier, SmallFilesAreFlushedSeveralAtOnceAndCountOnlyAfterTheirOwnFlushAndReRead) {
  Disks disks;
  const int files = 24;
  for (int i = 0; i < files; ++i)
    disks.card.add(QStringLiteral("DCIM/DSC%1.ARW").arg(i, 5, 10, QLatin1Char('0')), 64 * 1024 + i, i + 1);
  VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
  Timeline t;
  std::atomic<int> inFlush{0}, mostInFlush{0};
  VerifiedCopier::Hooks hooks;
  hooks.beforeFlush = [&](const QString& part) {
    t.add(QStringLiteral("flush ") + part.mid(disks.base.size() + 1));
    const int now = ++inFlush;
    for (int most = mostInFlush; now > most && !mostInFlush.compare_exchange_weak(most, now);) {
    }
    // A slow disk: each flush takes its time, as a journal commit does.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    --inFlush;
  };
  hooks.beforeVerify = [&](const QString& part) {
    t.add(QStringLiteral("re-read ") + part.mid(disks.base.size() + 1));
  };
  std::atomic<int> syncs{0};
  hooks.beforeSync = [&](const QString& root) {
    ++syncs;
    t.add(QStringLiteral("sync ") + root.mid(disks.base.size() + 1));
  };
  c.setHooks(hooks);
  const bool wholeSync = FileIO::syncReachesDisk(disks.base);
  QStringList verifiedOrder;
  const auto results = c.run(disks.card.plan, [&](const CopyProgress& p) {
    if (p.phase.kind != Kind::verifying || !p.currentFile) return;
    t.add(QStringLiteral("verified ") + *p.currentFile);
    if (verifiedOrder.isEmpty() || verifiedOrder.last() != *p.currentFile) verifiedOrder.append(*p.currentFile);
  });
  ASSERT_EQ(results.size(), files);
  for (const CopyResult& r : results) EXPECT_EQ(r.verifiedCopies(), 2) << r.file.relativeTarget.toStdString();
  // Two disks, several flushers each: more than one flush at a time on at least one of them; or, one sync of each
  // disk standing for the flushes of many files.
  if (wholeSync) {
    EXPECT_GE(syncs.load(), 2);
    EXPECT_LE(syncs.load(), files / 2);
  } else {
    EXPECT_GT(mostInFlush.load(), 2);
    EXPECT_EQ(syncs.load(), 0);
  }
  QStringList planned;
  for (const PlannedCopy& copy : disks.card.plan.copies) planned.append(copy.source.relativePath);
  EXPECT_EQ(verifiedOrder, planned);
  for (const PlannedCopy& copy : disks.card.plan.copies) {
    const QString name = copy.relativeTarget;
    const qsizetype verified = t.at(QStringLiteral("verified ") + copy.source.relativePath);
    ASSERT_GE(verified, 0) << name.toStdString();
    for (const QString& disk : {QStringLiteral("TRAVAIL"), QStringLiteral("SECOURS")}) {
      const QString part = disk + QStringLiteral("/P-Test/") + name + QStringLiteral(".part");
      const qsizetype flushed = t.at(QStringLiteral("flush ") + part), reread = t.at(QStringLiteral("re-read ") + part);
      EXPECT_GE(flushed, 0) << part.toStdString();
      EXPECT_LT(flushed, reread) << part.toStdString();
      EXPECT_LT(reread, verified) << part.toStdString();
      if (!wholeSync) continue;
      // A sync of that disk after the file's own flush and before its re-read.
      bool covered = false;
      for (qsizetype e = flushed + 1; e < reread && !covered; ++e)
        covered = t.events[e] == QStringLiteral("sync ") + disk;
      EXPECT_TRUE(covered) << part.toStdString();
    }
  }
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  expectTablesClear();
}

// Each sync of a disk's file system also flushes the disk's own cache, which costs as much as the sync: a card of many
// small files pays one sync of each disk per hundred files or more, not one per few dozen, each file still verified.
TEST(VerifiedCopier, ACardOfSmallFilesPaysOneSyncOfEachDiskPerHundredFilesOrMore) {
  Disks disks;
  if (!FileIO::syncReachesDisk(disks.base)) GTEST_SKIP() << "the test folder's file system is not synced whole";
  const int files = 300;
  for (int i = 0; i < files; ++i)
    disks.card.add(QStringLiteral("DCIM/DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')), 20 * 1000 + i, quint64(i + 1),
                   MediaKind::photo);
  VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
  std::mutex m;
  QMap<QString, int> syncs;
  VerifiedCopier::Hooks hooks;
  hooks.beforeSync = [&](const QString& root) {
    const std::lock_guard lock(m);
    ++syncs[root];
  };
  c.setHooks(hooks);
  const auto results = c.run(disks.card.plan, {});
  ASSERT_EQ(results.size(), files);
  for (const CopyResult& r : results) EXPECT_EQ(r.verifiedCopies(), 2) << r.file.relativeTarget.toStdString();
  for (const Destination& d : {disks.work, disks.backup}) {
    EXPECT_GE(syncs.value(d.rootPath), 1) << d.rootPath.toStdString();
    EXPECT_LE(syncs.value(d.rootPath), files / 100) << d.rootPath.toStdString();
  }
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  expectTablesClear();
}

// A card of photos read whole leaves none of its pages in the system's cache once the run is over, the last files
// as the first: a copy of a whole card does not push everything else out of memory. Cards of a few files to several
// dozen, of files of a few bytes to a whole block.
TEST(VerifiedCopier, ACardOfSmallFilesLeavesNoneOfItsPagesCached) {
  Disks disks;
  if (fileSystemType(disks.base) == TMPFS_MAGIC) GTEST_SKIP() << "a tmpfs keeps every page in memory";
  constexpr qint64 block = 1 * MiB;
  const struct {
    int files;
    qint64 size;
  } cards[] = {{1, 10}, {5, 100 * 1000}, {45, 100 * 1000}, {70, 20 * 1000}, {3, block}};
  for (const auto& card : cards) {
    SCOPED_TRACE(QStringLiteral("%1 files of %2 bytes").arg(card.files).arg(card.size).toStdString());
    Disks each;
    for (int i = 0; i < card.files; ++i)
      each.card.add(QStringLiteral("DCIM/DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')), card.size, quint64(i + 7),
                    MediaKind::photo);
    // Written out, and still in the cache, clean: what the run reads of them is the run's to drop.
    qint64 before = 0;
    for (const PlannedCopy& c : each.card.plan.copies) {
      const int fd = ::open(QFile::encodeName(c.source.path).constData(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ::fdatasync(fd);
      ::close(fd);
      before += residentBytes(c.source.path);
    }
    ASSERT_GT(before, 0);
    const auto results = copier({each.work, each.backup}, block).run(each.card.plan, {});
    ASSERT_EQ(results.size(), card.files);
    qint64 cached = 0;
    for (const CopyResult& r : results) {
      EXPECT_EQ(r.verifiedCopies(), 2) << r.file.relativeTarget.toStdString();
      cached += residentBytes(r.file.source.path);
    }
    EXPECT_EQ(cached, 0);
  }
}

// A group of small files made durable by one sync of each disk: when that sync fails, no file of the group counts,
// on either disk. The run ends with the disk named; the files of the groups before are in place and verified;
// nothing of the failing group or after it stands under a final name, and no partial copy is left.
TEST(VerifiedCopier, FailedSyncOfAGroupCountsNoneOfItsFiles) {
  Disks disks;
  if (!FileIO::syncReachesDisk(disks.base)) GTEST_SKIP() << "the test folder's file system is not synced whole";
  struct Case {
    const char* what;
    int failingSync;  // the backup disk's sync that fails, from 1
  };
  for (const Case& k : {Case{"the first group", 1}, Case{"a later group", 2}}) {
    SCOPED_TRACE(k.what);
    Disks disks;
    // Groups of at most 4 blocks' worth: two groups and more.
    const int files = 240;
    QStringList names;
    for (int i = 0; i < files; ++i) {
      names.append(QStringLiteral("DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
      disks.card.add(names.last(), 40 * 1000 + i, quint64(i + 1), MediaKind::photo);
    }
    VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
    Timeline t;
    std::atomic<int> backupSyncs{0};
    VerifiedCopier::Hooks hooks;
    hooks.beforeFlush = [&](const QString& part) { t.add(QStringLiteral("flush ") + part); };
    hooks.beforeSync = [&](const QString& root) {
      t.add(QStringLiteral("sync ") + root);
      if (root == disks.backup.rootPath && ++backupSyncs == k.failingSync) throw FileError(EIO, root);
    };
    c.setHooks(hooks);
    Recorder rec;
    expectCopyFailure(c, disks.card.plan, rec, CopyError::Kind::destinationFailed, QStringLiteral("SECOURS"));
    // The files flushed before the failing sync of the backup disk are its group.
    const qsizetype failed =
        t.events.indexOf(QStringLiteral("sync ") + disks.backup.rootPath,
                         k.failingSync == 1 ? 0
                                            : t.events.indexOf(QStringLiteral("sync ") + disks.backup.rootPath) + 1);
    ASSERT_GE(failed, 0);
    QSet<int> group;
    for (qsizetype e = failed - 1; e >= 0 && t.events[e] != QStringLiteral("sync ") + disks.backup.rootPath; --e)
      for (int i = 0; i < files; ++i)
        if (t.events[e] == QStringLiteral("flush ") + disks.onBackup(names[i]) + QStringLiteral(".part"))
          group.insert(i);
    ASSERT_GE(group.size(), 2);
    const int first = *std::min_element(group.cbegin(), group.cend());
    if (k.failingSync > 1) {
      EXPECT_GT(first, 0);
    }
    for (int i = 0; i < files; ++i) {
      for (const QString& final : {disks.onWork(names[i]), disks.onBackup(names[i])}) {
        if (i < first)
          EXPECT_EQ(xxhsum(final), xxhsum(disks.card.root + QLatin1Char('/') + names[i])) << final.toStdString();
        else
          EXPECT_FALSE(QFileInfo::exists(final)) << final.toStdString();
      }
    }
    // No file of the group, nor after it, was said verified.
    for (const CopyProgress& p : rec.values) {
      if (p.phase.kind != Kind::verifying || !p.currentFile) continue;
      EXPECT_LT(names.indexOf(*p.currentFile), first) << p.currentFile->toStdString();
    }
    EXPECT_TRUE(partsUnder(disks.base).isEmpty()) << partsUnder(disks.base).join(QLatin1Char(' ')).toStdString();
    expectTablesClear();
  }
}

// A small file's copies are made by the disks' writers as the card goes on being read: one that cannot be made on a
// disk for a reason of the file's own (a folder stands at its partial copy's name) fails that file there alone, with
// the reason, in plan order; the files around it are verified on both disks and what stands there is left alone.
TEST(VerifiedCopier, SmallFileWhosePartialCopyCannotBeMadeFailsOnThatDiskAlone) {
  for (const int failing : {0, 17, 39}) {
    SCOPED_TRACE(failing);
    Disks disks;
    const int files = 40;
    QStringList names;
    for (int i = 0; i < files; ++i) {
      names.append(QStringLiteral("DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
      disks.card.add(names.last(), 30 * 1000 + i, quint64(i + 1), MediaKind::photo);
    }
    const QString standing = disks.onBackup(names[failing]) + QStringLiteral(".part");
    ASSERT_TRUE(QDir().mkpath(standing));
    const auto results = copier({disks.work, disks.backup}, 1 * MiB).run(disks.card.plan, {});
    ASSERT_EQ(results.size(), files);
    for (int i = 0; i < files; ++i) {
      SCOPED_TRACE(names[i].toStdString());
      EXPECT_EQ(results[i].file.source.relativePath, names[i]);
      const bool onBackup = i != failing;
      EXPECT_EQ(results[i].verified,
                (QMap<QString, bool>{{QStringLiteral("UUID-WORK"), true}, {QStringLiteral("UUID-BACKUP"), onBackup}}));
      EXPECT_EQ(xxhsum(disks.onWork(names[i])), xxhsum(disks.card.root + QLatin1Char('/') + names[i]));
      EXPECT_EQ(QFileInfo::exists(disks.onBackup(names[i])), onBackup);
      if (onBackup) {
        EXPECT_TRUE(results[i].notes.isEmpty());
      } else {
        ASSERT_EQ(results[i].notes.size(), 1);
        EXPECT_TRUE(results[i].notes[0].startsWith(names[i] + QStringLiteral(" non copié sur SECOURS (")))
            << results[i].notes[0].toStdString();
      }
    }
    EXPECT_TRUE(QFileInfo(standing).isDir());
    EXPECT_TRUE(partsUnder(disks.base).isEmpty()) << partsUnder(disks.base).join(QLatin1Char(' ')).toStdString();
    expectTablesClear();
  }
}

// A flush that fails for one file on one disk while later files are copied (small files flushed in a group, or a
// clip flushed while the next clip is read): an error of the file's own fails that file on that disk only, the
// files around it verified on both; any other error ends the run with the disk named, the files before it in place
// and verified, nothing of it or of the files after it under a final name, and no partial copy left behind.
TEST(VerifiedCopier, FailedFlushOfOneFileWhileLaterOnesAreCopied) {
  struct Case {
    const char* what;
    int files;
    qint64 size;
    int failing;
    int error;
  };
  const Case cases[] = {
      {"small files, the file's own error", 20, 64 * 1024, 9, EINVAL},
      {"clips, the file's own error", 4, 3 * MiB, 2, EINVAL},
      {"small files, a disk error", 20, 64 * 1024, 9, EIO},
      {"clips, a disk error", 4, 3 * MiB, 2, EIO},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Disks disks;
    QStringList names;
    for (int i = 0; i < k.files; ++i) {
      names.append(QStringLiteral("C%1.MP4").arg(i, 4, 10, QLatin1Char('0')));
      disks.card.add(names.last(), k.size + i, quint64(i + 1));
    }
    VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
    const QString failing = disks.onBackup(names[k.failing] + QStringLiteral(".part"));
    const QString later = names[k.failing + 1];
    std::atomic<bool> laterCopied{false};
    VerifiedCopier::Hooks hooks;
    hooks.beforeFlush = [&](const QString& part) {
      if (part != failing) return;
      // The next file is copied while this flush is awaited.
      for (int i = 0; i < 2000 && !laterCopied; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      throw FileError(k.error, part);
    };
    c.setHooks(hooks);
    const auto progress = [&](const CopyProgress& p) {
      if (p.phase.kind == Kind::copying && p.currentFile == later) laterCopied = true;
    };
    if (k.error == EIO) {
      try {
        c.run(disks.card.plan, progress);
        ADD_FAILURE() << "no error";
      } catch (const CopyError& e) {
        // The disk may be failing: said as an I/O error, not as a permission to give back.
        EXPECT_TRUE(e.refused() && e.ioError()) << e.what();
      }
      for (int i = 0; i < k.files; ++i) {
        for (const QString& final : {disks.onWork(names[i]), disks.onBackup(names[i])}) {
          if (i < k.failing)
            EXPECT_EQ(xxhsum(final), xxhsum(disks.card.root + QLatin1Char('/') + names[i])) << final.toStdString();
          else
            EXPECT_FALSE(QFileInfo::exists(final)) << final.toStdString();
        }
      }
    } else {
      const auto results = c.run(disks.card.plan, progress);
      ASSERT_EQ(results.size(), k.files);
      for (int i = 0; i < k.files; ++i) {
        const bool onBackup = i != k.failing;
        EXPECT_EQ(results[i].verified,
                  (QMap<QString, bool>{{QStringLiteral("UUID-WORK"), true}, {QStringLiteral("UUID-BACKUP"), onBackup}}))
            << names[i].toStdString();
        EXPECT_EQ(QFileInfo::exists(disks.onBackup(names[i])), onBackup) << names[i].toStdString();
      }
    }
    EXPECT_TRUE(laterCopied);
    EXPECT_TRUE(partsUnder(disks.base).isEmpty()) << partsUnder(disks.base).join(QLatin1Char(' ')).toStdString();
    expectTablesClear();
  }
}

// A clip whose flush is slow (a disk busy with its journal): the card goes on being read, the files after it (the
// sidecar, the next clips, or the card's photos after its last clip) are copied while that flush is awaited, and
// nothing of them counts before it: no file is in place until the clip is, each file counts only after its own flush
// and re-read, in plan order. A later file's own flush failure meanwhile fails that file on that disk only.
TEST(VerifiedCopier, NextFilesAreCopiedWhileAClipsFlushIsAwaited) {
  struct Case {
    const char* what;
    bool photos;  // one clip and a hundred photos after it, rather than three clips with their sidecars
    int failing;  // plan index whose backup flush fails with an error of the file's own; -1: none
  };
  const Case cases[] = {
      {"clips, every flush good", false, -1},
      {"clips, the next clip's flush fails meanwhile", false, 2},
      {"photos after the last clip", true, -1},
      {"photos after the last clip, one photo's flush fails meanwhile", true, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Disks disks;
    QStringList names;
    if (k.photos) {
      names.append(QStringLiteral("C1.MP4"));
      disks.card.add(names.last(), 3 * MiB + 1, 1);
      for (int i = 1; i <= 100; ++i) {
        names.append(QStringLiteral("DSC%1.ARW").arg(i, 5, 10, QLatin1Char('0')));
        disks.card.add(names.last(), 100 * 1024 + i, quint64(i) + 100, MediaKind::photo);
      }
    } else {
      for (int i = 1; i <= 3; ++i) {
        names.append(QStringLiteral("C%1.MP4").arg(i));
        disks.card.add(names.last(), 3 * MiB + i, quint64(i));
        names.append(QStringLiteral("C%1M01.XML").arg(i));
        disks.card.add(names.last(), 2300, quint64(i) + 10, MediaKind::sidecar);
      }
    }
    // The file whose copy is awaited by the slow flush: the plan's last but one.
    const QString last = names[names.size() - 2];
    VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
    const QString slow = disks.onBackup(names[0] + QStringLiteral(".part"));
    const QString failing = k.failing < 0 ? QString() : disks.onBackup(names[k.failing] + QStringLiteral(".part"));
    Timeline t;
    std::atomic<bool> lastCopying{false}, slowDone{false}, seenLast{false};
    std::atomic<int> inPlaceMeanwhile{0};
    VerifiedCopier::Hooks hooks;
    hooks.beforeFlush = [&](const QString& part) {
      t.add(QStringLiteral("flush ") + part.mid(disks.base.size() + 1));
      if (part == failing) throw FileError(EINVAL, part);
      if (part != slow) return;
      for (int i = 0; i < 5000 && !lastCopying; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      seenLast = lastCopying.load();
      for (const QString& name : names)
        inPlaceMeanwhile += QFileInfo::exists(disks.onWork(name)) || QFileInfo::exists(disks.onBackup(name)) ? 1 : 0;
      slowDone = true;
    };
    hooks.beforeVerify = [&](const QString& part) {
      t.add(QStringLiteral("re-read ") + part.mid(disks.base.size() + 1));
    };
    c.setHooks(hooks);
    QStringList verifiedOrder;
    const auto results = c.run(disks.card.plan, [&](const CopyProgress& p) {
      if (p.phase.kind == Kind::copying && p.currentFile == last) lastCopying = true;
      if (p.phase.kind != Kind::verifying || !p.currentFile) return;
      t.add(QStringLiteral("verified ") + *p.currentFile);
      if (verifiedOrder.isEmpty() || verifiedOrder.last() != *p.currentFile) verifiedOrder.append(*p.currentFile);
      EXPECT_TRUE(slowDone) << p.currentFile->toStdString();
    });
    EXPECT_TRUE(seenLast);
    EXPECT_EQ(inPlaceMeanwhile.load(), 0);
    ASSERT_EQ(results.size(), names.size());
    QStringList expectedOrder;
    for (qsizetype i = 0; i < names.size(); ++i) {
      const bool onBackup = i != k.failing;
      EXPECT_EQ(results[i].verified,
                (QMap<QString, bool>{{QStringLiteral("UUID-WORK"), true}, {QStringLiteral("UUID-BACKUP"), onBackup}}))
          << names[i].toStdString();
      const QString card = disks.card.root + QLatin1Char('/') + names[i];
      EXPECT_EQ(xxhsum(disks.onWork(names[i])), xxhsum(card));
      EXPECT_EQ(QFileInfo::exists(disks.onBackup(names[i])), onBackup);
      if (onBackup) {
        EXPECT_EQ(xxhsum(disks.onBackup(names[i])), xxhsum(card));
      }
      expectedOrder.append(names[i]);
      const qsizetype verified = t.at(QStringLiteral("verified ") + names[i]);
      for (const QString& disk : {QStringLiteral("TRAVAIL"), QStringLiteral("SECOURS")}) {
        const QString part = disk + QStringLiteral("/P-Test/") + names[i] + QStringLiteral(".part");
        if (disk == QLatin1String("SECOURS") && !onBackup) continue;
        const qsizetype flushed = t.at(QStringLiteral("flush ") + part),
                        reread = t.at(QStringLiteral("re-read ") + part);
        EXPECT_GE(flushed, 0) << part.toStdString();
        EXPECT_LT(flushed, reread) << part.toStdString();
        EXPECT_LT(reread, verified) << part.toStdString();
      }
    }
    EXPECT_EQ(verifiedOrder, expectedOrder);
    EXPECT_TRUE(partsUnder(disks.base).isEmpty());
    expectTablesClear();
  }
}

namespace {

// Holds a flush (from its hook) until the bytes copied have reached `atLeast` and then stood still for 300 ms, or
// reached `upTo`; 20 s at most. Stillness is only judged past `atLeast`: on a loaded machine a write into the page
// cache can stall for longer than that, which is not the bound being reached.
void waitUntilStill(const std::atomic<qint64>& copied, qint64 atLeast, qint64 upTo) {
  qint64 seen = -1;
  QElapsedTimer still, all;
  still.start();
  all.start();
  while (all.elapsed() < 20'000 && copied < upTo && (copied < atLeast || still.elapsed() < 300)) {
    if (copied != seen) {
      seen = copied;
      still.restart();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

// While a clip's flush is awaited, the next clip's writes to that disk stay in the page cache only up to a bound
// (32 blocks): beyond it they wait for the flush to end instead of piling up or competing with it. The card goes on
// being read meanwhile, into memory, up to a bound of its own (32 blocks more), and the copy then goes on to its end,
// every file verified.
TEST(VerifiedCopier, WritesHeldBehindAClipsFlushAreBoundedWhileTheCardGoesOn) {
  Disks disks;
  disks.card.add(QStringLiteral("C1.MP4"), 3 * MiB + 1, 1);
  disks.card.add(QStringLiteral("C2.MP4"), 80 * MiB + 1, 2);
  VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
  const QString slow = disks.onBackup(QStringLiteral("C1.MP4.part"));
  const QString next = disks.onBackup(QStringLiteral("C2.MP4.part"));
  std::atomic<qint64> copied{0};
  qint64 heldWhileFlushing = -1, readWhileFlushing = -1;
  VerifiedCopier::Hooks hooks;
  hooks.beforeFlush = [&](const QString& part) {
    if (part != slow) return;
    // Until the copy of the next clip has stood still for a while, or has passed both bounds.
    waitUntilStill(copied, 48 * MiB, 80 * MiB);
    heldWhileFlushing = QFileInfo(next).size();
    readWhileFlushing = copied;
  };
  c.setHooks(hooks);
  const auto results = c.run(disks.card.plan, [&](const CopyProgress& p) {
    // Of the second clip alone.
    if (p.phase.kind == Kind::copying && p.currentFile == QStringLiteral("C2.MP4")) copied = p.bytesDone - 3 * MiB - 1;
  });
  // The next clip was written while the flush was awaited, up to the bound and a block or two in hand, not further;
  // and read from the card beyond what was written, up to the second bound.
  EXPECT_GE(heldWhileFlushing, 8 * MiB);
  EXPECT_LE(heldWhileFlushing, 34 * MiB);
  EXPECT_GE(readWhileFlushing, 48 * MiB);
  EXPECT_LE(readWhileFlushing, 66 * MiB);
  ASSERT_EQ(results.size(), 2);
  for (const CopyResult& r : results) EXPECT_EQ(r.verifiedCopies(), 2);
  EXPECT_EQ(xxhsum(disks.onBackup(QStringLiteral("C2.MP4"))), xxhsum(disks.card.root + QStringLiteral("/C2.MP4")));
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  expectTablesClear();
}

// Behind a clip's flush, the disk takes the writes of its sidecar late: the sidecar's copy pass does not wait for
// them, and the photos after it are copied meanwhile, into memory. Each still counts only once written, flushed and
// read back. The last photo is hashed by the hasher's thread, which its copy pass still waits for.
TEST(VerifiedCopier, FilesAfterAClipsSidecarAreCopiedWhileItsWritesWait) {
  Disks disks;
  disks.card.add(QStringLiteral("C0001.MP4"), 9 * MiB + 1, 1);
  disks.card.add(QStringLiteral("C0001M01.XML"), 300 * 1024 + 7, 2, MediaKind::sidecar);
  disks.card.add(QStringLiteral("DSC00001.JPG"), 700 * 1024, 3, MediaKind::photo);
  disks.card.add(QStringLiteral("DSC00002.JPG"), 3 * MiB + 5, 4, MediaKind::photo);
  VerifiedCopier c = copier({disks.work, disks.backup}, 4 * MiB);
  const QString clip = disks.onBackup(QStringLiteral("C0001.MP4.part"));
  const QString sidecar = disks.onBackup(QStringLiteral("C0001M01.XML.part"));
  std::atomic<int> reached{0};
  const auto untilLastBegun = [&] {
    for (int i = 0; i < 2000 && reached.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return reached.load() == 3;
  };
  bool lastBegunWhileHeld = false;
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&](int i) { reached = i; };
  hooks.beforeFlush = [&](const QString& part) {
    if (part == clip) untilLastBegun();
  };
  hooks.beforeWrite = [&](const QString& part) {
    if (part == sidecar) lastBegunWhileHeld = untilLastBegun();
  };
  c.setHooks(hooks);
  Recorder rec;
  const QList<CopyResult> results = c.run(disks.card.plan, rec.callback());
  EXPECT_TRUE(lastBegunWhileHeld);
  ASSERT_EQ(results.size(), 4);
  for (const CopyResult& r : results) {
    EXPECT_EQ(r.verifiedCopies(), 2) << r.file.relativeTarget.toStdString();
    EXPECT_EQ(xxh64Hex(r.sourceHash), xxhsum(r.file.source.path));
    for (const QString& copy : {disks.onWork(r.file.relativeTarget), disks.onBackup(r.file.relativeTarget)})
      EXPECT_EQ(xxhsum(copy), xxh64Hex(r.sourceHash)) << copy.toStdString();
  }
  EXPECT_EQ(rec.count(Kind::verifying), 8);
  EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::done());
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

// While a clip's flush is awaited, the files after it are asked from the card far ahead, and the next clip's
// beginning too: the card goes on being read while the copies of the next files wait on their file systems, whose
// journal waits for that flush. With no flush in flight, a few blocks' worth only.
TEST(VerifiedCopier, FilesBehindAClipsFlushAreAskedFromTheCardFarAhead) {
  Disks disks;
  if (fileSystemType(disks.base) == TMPFS_MAGIC) GTEST_SKIP() << "a tmpfs keeps every page in memory";
  // Blocks of 256 KiB: the blocks held in memory come to 8 MiB, what the card is asked for behind a flush to 32 MiB.
  constexpr qint64 block = 256 * 1024;
  disks.card.add(QStringLiteral("C0001.MP4"), 3 * MiB + 1, 1);
  for (int i = 1; i <= 12; ++i)
    disks.card.add(QStringLiteral("DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')), 200 * 1024, quint64(10 + i),
                   MediaKind::photo);
  disks.card.add(QStringLiteral("C0002.MP4"), 40 * MiB, 2);
  const QList<PlannedCopy> copies = disks.card.plan.copies;
  const auto cardResident = [&] {
    qint64 bytes = 0;
    for (qsizetype i = 2; i < copies.size(); ++i) bytes += residentBytes(copies[i].source.path);
    return bytes;
  };
  for (const PlannedCopy& c : copies) {
    const int fd = ::open(QFile::encodeName(c.source.path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  ASSERT_LT(cardResident(), 1 * MiB);
  VerifiedCopier c = copier({disks.work, disks.backup}, block);
  const QString clip = disks.onBackup(QStringLiteral("C0001.MP4.part"));
  std::atomic<bool> measured{false};
  qint64 asked = -1;
  VerifiedCopier::Hooks hooks;
  hooks.beforeFlush = [&](const QString& part) {
    if (part != clip) return;
    for (int i = 0; i < 5000 && !measured; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Once the first photo is copied, the clip's flush still held: what the card was asked for meanwhile.
  hooks.beforeFile = [&](int i) {
    if (i != 2) return;
    qint64 seen = -1;
    QElapsedTimer still;
    still.start();
    for (int n = 0; n < 5000 && still.elapsed() < 200; ++n) {
      if (const qint64 now = cardResident(); now != seen) {
        seen = now;
        still.restart();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    asked = seen;
    measured = true;
  };
  c.setHooks(hooks);
  const QList<CopyResult> results = c.run(disks.card.plan, {});
  // Eleven photos and the next clip's beginning, up to 128 blocks in all, past the 32 held in memory; 4 blocks
  // without the flush.
  EXPECT_GE(asked, 96 * block);
  EXPECT_LE(asked, 132 * block);
  ASSERT_EQ(results.size(), copies.size());
  for (const CopyResult& r : results) EXPECT_EQ(r.verifiedCopies(), 2) << r.file.relativeTarget.toStdString();
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

TEST(VerifiedCopier, SourceThatChangesBeforeItsReReadFailsEveryDisk) {
  Disks disks;
  const CardFile first = disks.card.add(QStringLiteral("A001.MOV"), 2 * MiB, 1);
  disks.card.add(QStringLiteral("A002.MOV"), 2 * MiB, 2);
  VerifiedCopier c = copier({disks.work, disks.backup}, 8 * MiB, true, true, 256 * MiB, /*reread=*/true);
  const QString source = first.path;
  VerifiedCopier::Hooks hooks;
  hooks.beforeVerify = [&](const QString& part) {
    if (part.endsWith(QLatin1String("/SECOURS/P-Test/A001.MOV.part"))) flipByte(source, 100);
  };
  c.setHooks(hooks);
  const auto results = c.run(disks.card.plan, {});
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0].verifiedCopies(), 0);
  EXPECT_EQ(results[0].verified.size(), 2);
  EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("A001.MOV"))));
  EXPECT_EQ(results[1].verifiedCopies(), 2);
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

// A file already at its place (same size, same samples) is only re-read: never moved, re-dated or deleted.
TEST(VerifiedCopier, ExistingIdenticalFileIsVerifiedInPlace) {
  Disks disks;
  const CardFile file = disks.card.add(QStringLiteral("A001.MOV"), 3 * MiB, 1);
  const QString existing = disks.onBackup(QStringLiteral("A001.MOV"));
  QDir().mkpath(QFileInfo(existing).path());
  ASSERT_TRUE(QFile::copy(file.path, existing));
  const QDateTime existingDate(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc());
  FileIO::setModificationDate(existing, existingDate);
  struct stat before;
  ::stat(QFile::encodeName(existing).constData(), &before);

  VerifiedCopier c = copier({disks.work, disks.backup});
  QStringList verifiedParts;
  VerifiedCopier::Hooks hooks;
  hooks.beforeVerify = [&](const QString& p) { verifiedParts.append(p); };
  c.setHooks(hooks);
  auto results = c.run(disks.card.plan, {});
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].file.relativeTarget, QStringLiteral("A001.MOV"));
  EXPECT_EQ(results[0].verifiedCopies(), 2);
  EXPECT_EQ(verifiedParts, QStringList{disks.onWork(QStringLiteral("A001.MOV.part"))});
  struct stat after;
  ::stat(QFile::encodeName(existing).constData(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(FileIO::modificationDate(existing), existingDate);

  // The same file changed on the disk since (same size, same samples, a byte elsewhere): re-read, false, kept.
  flipByte(existing, 1 * MiB + 5);
  QFile::remove(disks.onWork(QStringLiteral("A001.MOV")));
  results = c.run(disks.card.plan, {});
  EXPECT_EQ(results[0].verified.value(QStringLiteral("UUID-WORK")), true);
  EXPECT_EQ(results[0].verified.value(QStringLiteral("UUID-BACKUP")), false);
  EXPECT_TRUE(QFileInfo::exists(existing));
}

// How a taken name is resolved, on every destination at once.
TEST(VerifiedCopier, TakenNamesGetTheNextFreeNumberOnEveryDisk) {
  const struct {
    const char* name;
    const char* planned;
    QList<QPair<QString, qint64>> onBackup;  // files already there: name, size (same seed as the source)
    bool renameDifferent;
    const char* expected;
  } cases[] = {
      {"other size on one disk", "CLIP/A001.MOV", {{"CLIP/A001.MOV", 5}}, true, "CLIP/A001-2.MOV"},
      {"-2 taken too", "CLIP/A001.MOV", {{"CLIP/A001.MOV", 5}, {"CLIP/A001-2.MOV", 6}}, true, "CLIP/A001-3.MOV"},
      {"no extension", "README", {{"README", 5}}, true, "README-2"},
      {"same size, no sample check", "CLIP/A001.MOV", {{"CLIP/A001.MOV", -1}}, false, "CLIP/A001.MOV"},
      {"same size, different samples", "CLIP/A001.MOV", {{"CLIP/A001.MOV", -1}}, true, "CLIP/A001-2.MOV"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Disks disks;
    disks.card.add(QStringLiteral("SRC/A001.MOV"), 4096, 1, MediaKind::video, QString::fromUtf8(t.planned));
    for (const auto& [name, size] : t.onBackup) {
      // -1: the source's size with other content.
      writeRandomFile(disks.onBackup(name), size < 0 ? 4096 : size, 99);
    }
    const auto results = copier({disks.work, disks.backup}, 8 * MiB, true, t.renameDifferent).run(disks.card.plan, {});
    ASSERT_EQ(results.size(), 1);
    const QString expected = QString::fromUtf8(t.expected);
    EXPECT_EQ(results[0].file.relativeTarget, expected);
    EXPECT_EQ(results[0].file.source, disks.card.plan.copies[0].source);
    EXPECT_TRUE(QFileInfo::exists(disks.onWork(expected)));
    EXPECT_TRUE(QFileInfo::exists(disks.onBackup(expected)));
    // A kept name over a different file of the same size: that file is not rewritten, and it does not match.
    if (!t.renameDifferent) {
      EXPECT_EQ(results[0].verified.value(QStringLiteral("UUID-BACKUP")), false);
    } else {
      EXPECT_EQ(results[0].verifiedCopies(), 2);
    }
  }
}

// Two files of one plan would get the same new name; a sidecar follows its main file's new name.
TEST(VerifiedCopier, RenamesInOnePlanAndSidecarsFollow) {
  Disks disks;
  writeRandomFile(disks.onWork(QStringLiteral("CLIP0001.MP4")), 10, 7);
  disks.card.add(QStringLiteral("A/CLIP0001.MP4"), 5000, 1);
  disks.card.add(QStringLiteral("A/CLIP0001M01.XML"), 300, 2, MediaKind::sidecar, QStringLiteral("CLIP0001M01.XML"));
  disks.card.add(QStringLiteral("B/CLIP0001.MP4"), 6000, 3);
  disks.card.plan.copies[0].relativeTarget = QStringLiteral("CLIP0001.MP4");
  disks.card.plan.copies[2].relativeTarget = QStringLiteral("CLIP0001.MP4");
  const auto results = copier({disks.work, disks.backup}).run(disks.card.plan, {});
  ASSERT_EQ(results.size(), 3);
  EXPECT_EQ(results[0].file.relativeTarget, QStringLiteral("CLIP0001-2.MP4"));
  EXPECT_EQ(results[1].file.relativeTarget, QStringLiteral("CLIP0001-2M01.XML"));
  EXPECT_EQ(results[2].file.relativeTarget, QStringLiteral("CLIP0001-3.MP4"));
  for (const auto& r : results) EXPECT_EQ(r.verifiedCopies(), 2);
}

// The space check: 5 % margin, rounded up, refused before anything is written, tables left as found.
TEST(VerifiedCopier, SpaceIsCheckedWithItsMarginBeforeAnythingIsWritten) {
  const struct {
    qint64 need;
    bool accepted;
  } cases[] = {{952'380'952, true}, {952'380'953, false}};
  for (const auto& t : cases) {
    Disks disks;
    // The plan's sizes count, not the disk's: a small file stands for a large one.
    disks.card.add(QStringLiteral("BIG.MOV"), 10, 1);
    disks.card.plan.copies[0].source.size = t.need;
    disks.card.plan.totalBytes = t.need;
    VerifiedCopier c = copier({disks.work, disks.backup});
    std::stop_source stop;
    VerifiedCopier::Hooks hooks;
    hooks.freeSpace = [](const Destination& d) -> std::optional<qint64> {
      if (d.volumeUUID == QLatin1String("UUID-BACKUP")) return 1'000'000'000;
      return std::nullopt;
    };
    std::optional<VerifiedCopier::Tables> during;
    hooks.beforeFile = [&](int) {
      during = VerifiedCopier::tables();
      stop.request_stop();
    };
    c.setHooks(hooks);
    Recorder rec;
    if (t.accepted) {
      EXPECT_THROW(c.run(disks.card.plan, rec.callback(), stop.get_token()), CancellationError);
      ASSERT_TRUE(during);
      EXPECT_EQ(during->promised.value(QStringLiteral("UUID-BACKUP")), t.need);
      EXPECT_EQ(during->promised.value(QStringLiteral("UUID-WORK")), t.need);
      EXPECT_TRUE(during->reserved.contains(disks.onBackup(QStringLiteral("BIG.MOV"))));
      EXPECT_TRUE(rec.values.isEmpty());
    } else {
      try {
        c.run(disks.card.plan, rec.callback(), stop.get_token());
        ADD_FAILURE() << "accepted";
      } catch (const CopyError& e) {
        EXPECT_EQ(e.kind(), CopyError::Kind::notEnoughSpace);
        EXPECT_EQ(e.needed(), 1'000'000'001);
        EXPECT_EQ(e.available(), 1'000'000'000);
        EXPECT_EQ(e.uuid(), QStringLiteral("UUID-BACKUP"));
        EXPECT_EQ(e.description(),
                  QStringLiteral("Pas assez de place sur SECOURS : il faut 1\u202f000\u202f000\u202f001 octets (marge "
                                 "comprise), il reste 1\u202f000\u202f000\u202f000 octets. La copie n'a pas commencé, "
                                 "rien n'a été écrit."));
        ASSERT_EQ(rec.values.size(), 1);
        EXPECT_EQ(rec.values[0].phase, CopyProgress::Phase::failed(e.description()));
        EXPECT_EQ(rec.values[0].bytesDone, 0);
      }
      EXPECT_FALSE(during);
      EXPECT_FALSE(QFileInfo::exists(disks.work.rootPath + QStringLiteral("/P-Test")));
      EXPECT_FALSE(QFileInfo::exists(disks.backup.rootPath + QStringLiteral("/P-Test")));
    }
    expectTablesClear();
  }
}

// The free space the disk itself reports, with the 5 % margin.
TEST(VerifiedCopier, RealDiskWithoutRoomForTheMarginIsRefused) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount a small file system";
  Disks disks;
  const QString smallRoot = disks.base + QStringLiteral("/PETIT");
  Mount small(smallRoot, QStringLiteral("tmpfs"), QStringLiteral("size=8m"));
  if (!small.ok) GTEST_SKIP() << "cannot mount tmpfs here";
  const qint64 free = *VerifiedCopier::defaultFreeSpace(Destination{QStringLiteral("S"), smallRoot});
  // Fits without the margin, not with it.
  disks.card.add(QStringLiteral("A001.MOV"), qint64(double(free) / 1.05) + 4096, 1);
  try {
    copier({disks.work, Destination{QStringLiteral("UUID-SMALL"), smallRoot}}).run(disks.card.plan, {});
    ADD_FAILURE() << "accepted";
  } catch (const CopyError& e) {
    EXPECT_EQ(e.kind(), CopyError::Kind::notEnoughSpace);
    EXPECT_EQ(e.volume(), QStringLiteral("PETIT"));
    EXPECT_EQ(e.available(), free);
  }
  EXPECT_TRUE(QDir(smallRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(disks.work.rootPath + QStringLiteral("/P-Test")));
}

// The room promised for copies already on their disks is given back once every target is reserved, whether the
// copy started beside the reservation (room for every copy) or after it (room only for those missing).
TEST(VerifiedCopier, RoomPromisedForCopiesAlreadyInPlaceIsGivenBack) {
  const qint64 inPlace = 3 * MiB, missing = 1 * MiB + 500;
  const struct {
    const char* name;
    qint64 free;
  } cases[] = {{"room for every copy", 100 * MiB}, {"room for the missing ones only", 2 * MiB}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Disks disks;
    const CardFile a = disks.card.add(QStringLiteral("A001.MOV"), inPlace, 1);
    disks.card.add(QStringLiteral("B001.MOV"), 1 * MiB, 2);
    disks.card.add(QStringLiteral("B001M01.XML"), 500, 3, MediaKind::sidecar);
    for (const QString& p : {disks.onWork(QStringLiteral("A001.MOV")), disks.onBackup(QStringLiteral("A001.MOV"))}) {
      QDir().mkpath(QFileInfo(p).path());
      ASSERT_TRUE(QFile::copy(a.path, p));
    }
    VerifiedCopier c = copier({disks.work, disks.backup});
    VerifiedCopier::Hooks hooks;
    hooks.freeSpace = [&](const Destination&) -> std::optional<qint64> { return t.free; };
    std::optional<VerifiedCopier::Tables> atSidecar;
    hooks.beforeFile = [&](int i) {
      if (i == 2) atSidecar = VerifiedCopier::tables();
    };
    c.setHooks(hooks);
    const auto results = c.run(disks.card.plan, {});
    ASSERT_EQ(results.size(), 3);
    for (const auto& r : results) EXPECT_EQ(r.verifiedCopies(), 2);
    ASSERT_TRUE(atSidecar);
    EXPECT_EQ(atSidecar->promised.value(QStringLiteral("UUID-WORK")), missing);
    EXPECT_EQ(atSidecar->promised.value(QStringLiteral("UUID-BACKUP")), missing);
    expectTablesClear();
  }
}

// A stopped import left a partial copy on the backup disk, nearly full since: the copy taken up again asks no room
// for the bytes that partial copy holds, as they are carried on or written over, and the card ends on both disks.
TEST(VerifiedCopier, APartialCopyLeftOnANearlyFullDiskTakesItsRoomAgain) {
  const qint64 size = 3 * MiB;
  const struct {
    const char* name;
    qint64 partial;
    bool accepted;
  } cases[] = {{"whole partial copy", size, true}, {"a third of it", size / 3, false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Disks disks;
    const CardFile a = disks.card.add(QStringLiteral("A001.MOV"), size, 1);
    const QString part = VerifiedCopier::partOf(disks.onBackup(QStringLiteral("A001.MOV")));
    QDir().mkpath(QFileInfo(part).path());
    ASSERT_TRUE(vantel::test::writeFile(part, vantel::test::readFile(a.path).left(t.partial)));
    FileIO::markOwnPart(part);  // as the copy that stopped left it
    VerifiedCopier c = copier({disks.work, disks.backup});
    VerifiedCopier::Hooks hooks;
    hooks.freeSpace = [&](const Destination& d) -> std::optional<qint64> {
      return d.volumeUUID == disks.backup.volumeUUID ? 1 * MiB : 100 * MiB;
    };
    c.setHooks(hooks);
    try {
      const auto results = c.run(disks.card.plan, {});
      EXPECT_TRUE(t.accepted) << "accepted";
      ASSERT_EQ(results.size(), 1);
      EXPECT_EQ(results[0].verifiedCopies(), 2);
      EXPECT_EQ(vantel::test::readFile(disks.onBackup(QStringLiteral("A001.MOV"))), vantel::test::readFile(a.path));
    } catch (const CopyError& e) {
      EXPECT_FALSE(t.accepted) << e.description().toStdString();
      EXPECT_EQ(e.kind(), CopyError::Kind::notEnoughSpace);
      EXPECT_EQ(e.needed(), qint64(std::ceil(double(size - t.partial) * 1.05)));
    }
    expectTablesClear();
  }
}

// A card of many files is not sampled whole before its first file is copied: here the sample of its last source
// waits (up to seconds) for the first file to begin.
TEST(VerifiedCopier, FirstFilesAreCopiedWhileLaterSourcesAreStillSampled) {
  Disks disks;
  for (int i = 0; i < 100; ++i)
    disks.card.add(QStringLiteral("DCIM/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), 2000, quint64(i));
  const QString last = disks.card.plan.copies.last().source.path;
  std::mutex m;
  std::condition_variable cv;
  bool begun = false, lastWaitedInVain = false;
  std::optional<VerifiedCopier::Tables> atFirst;
  std::stop_source stop;
  VerifiedCopier c = copier({disks.work, disks.backup});
  VerifiedCopier::Hooks hooks;
  hooks.beforeSample = [&](const QString& p) {
    if (p != last) return;
    std::unique_lock lock(m);
    lastWaitedInVain = !cv.wait_for(lock, std::chrono::seconds(3), [&] { return begun; });
  };
  hooks.beforeFile = [&](int i) {
    if (i != 0) return;
    atFirst = VerifiedCopier::tables();
    {
      std::lock_guard lock(m);
      begun = true;
    }
    cv.notify_all();
    stop.request_stop();
  };
  c.setHooks(hooks);
  EXPECT_THROW(c.run(disks.card.plan, {}, stop.get_token()), CancellationError);
  EXPECT_FALSE(lastWaitedInVain) << "the first file waited for every sample";
  ASSERT_TRUE(atFirst);
  EXPECT_TRUE(atFirst->reserved.contains(disks.onWork(QStringLiteral("DCIM/IMG_0000.JPG"))));
  EXPECT_FALSE(atFirst->fingerprints.contains(last));
  EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("DCIM/IMG_0000.JPG"))));
  expectTablesClear();
}

// Two runs of one card in opposite orders, the second started while the first still reserves its names beside its
// copy: one reserves after the other, so neither holds names that the other waits for until its end.
TEST(VerifiedCopier, ARunReservingBesideItsCopyIsNotInterleavedWithAnother) {
  Disks disks;
  for (int i = 0; i < 100; ++i)
    disks.card.add(QStringLiteral("DCIM/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), 2000, quint64(i));
  IngestPlan reversed = disks.card.plan;
  std::reverse(reversed.copies.begin(), reversed.copies.end());
  const QString last = disks.card.plan.copies.last().source.path;
  std::mutex m;
  std::condition_variable cv;
  bool secondStarted = false, lastHeld = false;
  VerifiedCopier first = copier({disks.work}), second = copier({disks.work});
  VerifiedCopier::Hooks h1;
  // The first run's last sample waits until the second run has had time to reserve what it could.
  h1.beforeSample = [&](const QString& p) {
    if (p != last || lastHeld) return;
    lastHeld = true;
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return secondStarted; });
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  first.setHooks(h1);
  std::stop_source stop;
  QList<CopyResult> r1, r2;
  auto a = std::async(std::launch::async, [&] { r1 = first.run(disks.card.plan, {}, stop.get_token()); });
  // Once the first run has begun copying, its last sample still held.
  const auto begun = std::chrono::steady_clock::now();
  while (!VerifiedCopier::tables().reserved.contains(disks.onWork(QStringLiteral("DCIM/IMG_0000.JPG")))) {
    if (std::chrono::steady_clock::now() - begun > std::chrono::seconds(60) ||
        a.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(VerifiedCopier::tables().reserved.contains(disks.onWork(QStringLiteral("DCIM/IMG_0000.JPG"))))
      << "the first run never began copying";
  auto b = std::async(std::launch::async, [&] { r2 = second.run(reversed, {}, stop.get_token()); });
  {
    std::lock_guard lock(m);
    secondStarted = true;
  }
  cv.notify_all();
  ASSERT_TRUE(bothEnd(a, b, stop)) << "the two runs waited on each other";
  for (const auto* results : {&r1, &r2}) {
    ASSERT_EQ(results->size(), 100);
    for (const CopyResult& r : *results) EXPECT_EQ(r.verifiedCopies(), 1) << r.file.relativeTarget.toStdString();
  }
  expectTablesClear();
}

// A second run sees the space promised to a first run that is still copying.
TEST(VerifiedCopier, SpacePromisedToARunningCopyCounts) {
  Disks one, two;
  one.card.add(QStringLiteral("A.MOV"), 1000, 1);
  two.card.add(QStringLiteral("B.MOV"), 1000, 2);
  one.card.plan.copies[0].source.size = two.card.plan.copies[0].source.size = 600;
  one.card.plan.totalBytes = two.card.plan.totalBytes = 600;
  Destination shared{QStringLiteral("UUID-SHARED"), one.work.rootPath};
  auto hooksWith = [](std::function<void(int)> before) {
    VerifiedCopier::Hooks h;
    h.freeSpace = [](const Destination&) -> std::optional<qint64> { return 1000; };
    h.beforeFile = std::move(before);
    return h;
  };
  std::stop_source stopFirst;
  std::mutex m;
  std::condition_variable cv;
  bool firstWaiting = false, secondDone = false;
  VerifiedCopier first = copier({shared});
  first.setHooks(hooksWith([&](int) {
    std::unique_lock lock(m);
    firstWaiting = true;
    cv.notify_all();
    cv.wait(lock, [&] { return secondDone; });
    stopFirst.request_stop();
  }));
  std::thread t([&] { EXPECT_THROW(first.run(one.card.plan, {}, stopFirst.get_token()), CancellationError); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return firstWaiting; });
  }
  VerifiedCopier second = copier({shared});
  second.setHooks(hooksWith([](int) {}));
  try {
    second.run(two.card.plan, {});
    ADD_FAILURE() << "accepted";
  } catch (const CopyError& e) {
    EXPECT_EQ(e.kind(), CopyError::Kind::notEnoughSpace);
    EXPECT_EQ(e.needed(), 630);
    EXPECT_EQ(e.available(), 400);
  }
  {
    std::lock_guard lock(m);
    secondDone = true;
  }
  cv.notify_all();
  t.join();
  EXPECT_EQ(VerifiedCopier::tables().promised.value(QStringLiteral("UUID-SHARED")), 0);
}

// Two runs copying the same camera file into the same project: the second waits, then verifies what is in place.
TEST(VerifiedCopier, SameFileInTwoRunsWaitsForTheFirst) {
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 2 * MiB, 1);
  std::mutex m;
  std::condition_variable cv;
  bool firstCopying = false, release = false;
  VerifiedCopier first = copier({disks.work});
  VerifiedCopier::Hooks hooks;
  hooks.beforeVerify = [&](const QString&) {
    std::unique_lock lock(m);
    firstCopying = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  first.setHooks(hooks);
  QList<CopyResult> firstResults, secondResults;
  std::thread a([&] { firstResults = first.run(disks.card.plan, {}); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return firstCopying; });
  }
  QElapsedTimer clock;
  clock.start();
  std::thread b([&] { secondResults = copier({disks.work}).run(disks.card.plan, {}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  a.join();
  b.join();
  EXPECT_GE(clock.elapsed(), 500);
  ASSERT_EQ(secondResults.size(), 1);
  EXPECT_EQ(secondResults[0].file.relativeTarget, QStringLiteral("A001.MOV"));
  EXPECT_EQ(secondResults[0].verifiedCopies(), 1);
  EXPECT_EQ(firstResults[0].verifiedCopies(), 1);
  EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("A001-2.MOV"))));
  expectTablesClear();
}

// Three runs of the same card: the second takes the first file after the first run ends; the third starts then and
// reserves the files the second has not reached. The second must give back the names it took one file at a time,
// or each waits on the other for ever.
TEST(VerifiedCopier, ThreeRunsOfOneCardNeverWaitOnEachOther) {
  Disks disks;
  for (int n = 1; n <= 3; ++n) disks.card.add(QStringLiteral("A00%1.MOV").arg(n), 1 * MiB, quint64(n));
  std::mutex m;
  std::condition_variable cv;
  bool firstReserved = false, secondReserved = false, firstGo = false, secondAtSecondFile = false, thirdReady = false;
  const auto waitFor = [&](bool& flag) {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return flag; });
  };
  const auto raise = [&](bool& flag) {
    {
      std::lock_guard lock(m);
      flag = true;
    }
    cv.notify_all();
  };
  VerifiedCopier first = copier({disks.work}), second = copier({disks.work}), third = copier({disks.work});
  VerifiedCopier::Hooks h1, h2, h3;
  // A run calls its first hook once it has taken the names it can.
  h1.beforeFile = [&](int i) {
    if (i != 0) return;
    raise(firstReserved);
    waitFor(firstGo);
  };
  h2.beforeFile = [&](int i) {
    if (i == 0) raise(secondReserved);
    if (i != 1) return;
    raise(secondAtSecondFile);
    waitFor(thirdReady);
  };
  h3.beforeFile = [&](int i) {
    if (i == 0) raise(thirdReady);
  };
  first.setHooks(h1);
  second.setHooks(h2);
  third.setHooks(h3);

  std::stop_source stop;
  QList<CopyResult> r1, r2, r3;
  auto a = std::async(std::launch::async, [&] { r1 = first.run(disks.card.plan, {}, stop.get_token()); });
  waitFor(firstReserved);
  auto b = std::async(std::launch::async, [&] { r2 = second.run(disks.card.plan, {}, stop.get_token()); });
  waitFor(secondReserved);
  raise(firstGo);
  a.get();
  waitFor(secondAtSecondFile);
  auto c = std::async(std::launch::async, [&] { r3 = third.run(disks.card.plan, {}, stop.get_token()); });
  ASSERT_TRUE(bothEnd(b, c, stop)) << "two runs of the same card waited on each other";
  for (const auto* results : {&r1, &r2, &r3}) {
    ASSERT_EQ(results->size(), 3);
    for (const CopyResult& r : *results) EXPECT_EQ(r.verifiedCopies(), 1) << r.file.relativeTarget.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("A001-2.MOV"))));
  expectTablesClear();
}

// Two files of one card that are the same camera file (same name, size and samples) planned to one target: the
// second is found in place and verified, the run does not wait for itself.
TEST(VerifiedCopier, SameCameraFileTwiceInOnePlanIsVerifiedInPlace) {
  Disks disks;
  disks.card.add(QStringLiteral("DCIM/100/A.JPG"), 300'000, 4, MediaKind::photo, QStringLiteral("PHOTOS/A.JPG"));
  disks.card.add(QStringLiteral("DCIM/101/A.JPG"), 300'000, 4, MediaKind::photo, QStringLiteral("PHOTOS/A.JPG"));
  std::optional<QList<CopyResult>> results;
  std::thread t([&] { results = copier({disks.work, disks.backup}).run(disks.card.plan, {}); });
  t.join();
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2);
  EXPECT_EQ(results->at(1).file.relativeTarget, QStringLiteral("PHOTOS/A.JPG"));
  EXPECT_EQ(results->at(0).verifiedCopies(), 2);
  EXPECT_EQ(results->at(1).verifiedCopies(), 2);
  expectTablesClear();
}

TEST(VerifiedCopier, PartialCopyRemovedBeforeItsReReadFailsThatDisk) {
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 1 * MiB, 1);
  VerifiedCopier c = copier({disks.work, disks.backup});
  VerifiedCopier::Hooks hooks;
  hooks.beforeVerify = [&](const QString& part) {
    if (part.contains(QLatin1String("/SECOURS/"))) QFile::remove(part);
  };
  c.setHooks(hooks);
  Recorder rec;
  const auto error =
      expectCopyFailure(c, disks.card.plan, rec, CopyError::Kind::destinationFailed, QStringLiteral("SECOURS"));
  if (error) {
    EXPECT_EQ(error->description(),
              QStringLiteral("SECOURS débranché ou inaccessible (aucun fichier ou dossier de ce nom)"));
  }
  ASSERT_FALSE(rec.values.isEmpty());
  EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::failed(QStringLiteral("SECOURS débranché")));
  // The work disk was checked first and its copy is in place; no partial copy is left.
  EXPECT_TRUE(QFileInfo::exists(disks.onWork(QStringLiteral("A001.MOV"))));
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

// Missing and read-only destinations: the French error, nothing half-written.
TEST(VerifiedCopier, DestinationThatCannotBeWrittenFailsBeforeWriting) {
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 1 * MiB, 1);
  Destination missing{QStringLiteral("UUID-GONE"), disks.base + QStringLiteral("/DEBRANCHE")};
  try {
    copier({disks.work, missing}).run(disks.card.plan, {});
    ADD_FAILURE() << "no error";
  } catch (const CopyError& e) {
    EXPECT_EQ(e.description(),
              QStringLiteral("DEBRANCHE débranché ou inaccessible (aucun fichier ou dossier de ce nom)"));
  }
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());

  // Read-only: a read-only mount when root (permissions do not stop root), else a folder without write permission.
  const QString roRoot = disks.base + QStringLiteral("/LECTURE");
  std::optional<Mount> mount;
  if (vantel::test::isRoot()) {
    mount.emplace(roRoot, QStringLiteral("tmpfs"), QStringLiteral("ro,size=1m"));
    if (!mount->ok) GTEST_SKIP() << "cannot mount a read-only file system here";
  } else {
    QDir().mkpath(roRoot);
    QFile::setPermissions(roRoot, QFile::ReadOwner | QFile::ExeOwner);
  }
  // A read-only mount also reports no free space: leave the space check out to reach the writing.
  VerifiedCopier ro = copier({disks.work, Destination{QStringLiteral("UUID-RO"), roRoot}});
  VerifiedCopier::Hooks unknownSpace;
  unknownSpace.freeSpace = [](const Destination&) { return std::optional<qint64>(); };
  ro.setHooks(unknownSpace);
  Recorder rec;
  try {
    ro.run(disks.card.plan, rec.callback());
    ADD_FAILURE() << "no error";
  } catch (const CopyError& e) {
    // Still mounted, it refused: told so, never as an unplugged disk.
    EXPECT_EQ(e.kind(), CopyError::Kind::destinationFailed);
    EXPECT_TRUE(e.refused());
    EXPECT_FALSE(e.ioError());
    EXPECT_TRUE(e.description() == QStringLiteral("LECTURE refuse la copie (disque en lecture seule)") ||
                e.description() == QStringLiteral("LECTURE refuse la copie (permission refusée)"))
        << e.what();
  }
  ASSERT_FALSE(rec.values.isEmpty());
  EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::failed(QStringLiteral("LECTURE refuse la copie")));
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("A001.MOV"))));
  EXPECT_FALSE(QFileInfo::exists(AppPaths::appSupport() + QStringLiteral("/vantel.sqlite")));
}

// A disk that fills up while it is written: the write error is seen before the next block, the run stops, and it
// is told as a lack of space, not as an unplugged disk.
TEST(VerifiedCopier, DiskThatFillsUpStopsTheRunAsALackOfSpace) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount a small file system";
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 6 * MiB, 1);
  const QString smallRoot = disks.base + QStringLiteral("/PETIT");
  Mount small(smallRoot, QStringLiteral("tmpfs"), QStringLiteral("size=2m"));
  if (!small.ok) GTEST_SKIP() << "cannot mount tmpfs here";
  VerifiedCopier c = copier({disks.work, Destination{QStringLiteral("UUID-SMALL"), smallRoot}}, 1 * MiB);
  VerifiedCopier::Hooks hooks;
  hooks.freeSpace = [](const Destination&) { return std::optional<qint64>(); };
  c.setHooks(hooks);
  Recorder rec;
  try {
    c.run(disks.card.plan, rec.callback());
    ADD_FAILURE() << "no error";
  } catch (const CopyError& e) {
    EXPECT_EQ(e.kind(), CopyError::Kind::destinationFull);
    EXPECT_EQ(e.volume(), QStringLiteral("PETIT"));
    EXPECT_EQ(e.description(),
              QStringLiteral("PETIT est plein : la copie s'est arrêtée (plus de place sur le disque)."));
  }
  EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::failed(QStringLiteral("PETIT plein")));
  EXPECT_LT(rec.values.size(), 6);  // stopped within a block or two of the error
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

// The same behind a clip's flush, while the card is read ahead into memory: the blocks already handed to the full
// disk's writer are dropped, not written, and the run stops as a lack of space once the flush is over.
TEST(VerifiedCopier, DiskThatFillsUpWhileTheCardIsReadAheadStopsTheRun) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount a small file system";
  Disks disks;
  disks.card.add(QStringLiteral("C1.MP4"), 3 * MiB + 1, 1);
  disks.card.add(QStringLiteral("C2.MP4"), 60 * MiB + 1, 2);
  const QString smallRoot = disks.base + QStringLiteral("/PETIT");
  // Room for the first clip and the 32 blocks of the next one held behind its flush, not for the rest.
  Mount small(smallRoot, QStringLiteral("tmpfs"), QStringLiteral("size=44m"));
  if (!small.ok) GTEST_SKIP() << "cannot mount tmpfs here";
  VerifiedCopier c = copier({disks.work, Destination{QStringLiteral("UUID-SMALL"), smallRoot}}, 1 * MiB);
  const QString slow = smallRoot + QStringLiteral("/P-Test/C1.MP4.part");
  std::atomic<qint64> copied{0};
  VerifiedCopier::Hooks hooks;
  hooks.freeSpace = [](const Destination&) { return std::optional<qint64>(); };
  hooks.beforeFlush = [&](const QString& part) {
    if (part != slow) return;
    waitUntilStill(copied, 3 * MiB + 36 * MiB + 1, std::numeric_limits<qint64>::max());
  };
  c.setHooks(hooks);
  try {
    c.run(disks.card.plan, [&](const CopyProgress& p) {
      if (p.phase.kind == Kind::copying) copied = p.bytesDone;
    });
    ADD_FAILURE() << "no error";
  } catch (const CopyError& e) {
    EXPECT_EQ(e.kind(), CopyError::Kind::destinationFull);
    EXPECT_EQ(e.volume(), QStringLiteral("PETIT"));
  }
  // The card was read past what the held writes took, into memory, before the error was taken.
  EXPECT_GT(copied.load(), 3 * MiB + 36 * MiB);
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

// Small files that fill a disk up: their writes go on after their copy passes, but the failure is taken before the
// next file is written. The run stops as a lack of space at the first file that did not fit: every file before it
// in place on both disks, whole, none after it, no partial copy left.
TEST(VerifiedCopier, SmallFilesThatFillADiskStopTheRunAtTheFirstThatDidNotFit) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount a small file system";
  Disks disks;
  const int count = 12;
  for (int i = 0; i < count; ++i)
    disks.card.add(QStringLiteral("DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')), 256 * 1024 + i, quint64(10 + i),
                   MediaKind::photo);
  const QString smallRoot = disks.base + QStringLiteral("/PETIT");
  Mount small(smallRoot, QStringLiteral("tmpfs"), QStringLiteral("size=2m"));
  if (!small.ok) GTEST_SKIP() << "cannot mount tmpfs here";
  VerifiedCopier c = copier({disks.work, Destination{QStringLiteral("UUID-SMALL"), smallRoot}}, 1 * MiB);
  std::atomic<int> begun{0};
  VerifiedCopier::Hooks hooks;
  hooks.freeSpace = [](const Destination&) { return std::optional<qint64>(); };
  hooks.beforeFile = [&](int i) { begun = i + 1; };
  c.setHooks(hooks);
  Recorder rec;
  expectCopyFailure(c, disks.card.plan, rec, CopyError::Kind::destinationFull, QStringLiteral("PETIT"));
  EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::failed(QStringLiteral("PETIT plein")));
  const auto onSmall = [&](const CardFile& f) { return smallRoot + QStringLiteral("/P-Test/") + f.relativePath; };
  int inPlace = 0;
  while (inPlace < count && QFileInfo::exists(onSmall(disks.card.plan.copies[inPlace].source))) {
    const CardFile& f = disks.card.plan.copies[inPlace].source;
    EXPECT_EQ(xxhsum(onSmall(f)), xxhsum(f.path));
    EXPECT_EQ(xxhsum(disks.onWork(f.relativePath)), xxhsum(f.path));
    ++inPlace;
  }
  EXPECT_GE(inPlace, 2);
  EXPECT_LT(inPlace, count - 1);
  for (int i = inPlace; i < count; ++i) {
    EXPECT_FALSE(QFileInfo::exists(onSmall(disks.card.plan.copies[i].source))) << i;
    EXPECT_FALSE(QFileInfo::exists(disks.onWork(disks.card.plan.copies[i].source.relativePath))) << i;
  }
  // Of the files after the one that did not fit, one at most was written before its failure was known, and the
  // next one begun, nothing of it written.
  EXPECT_LE(begun.load(), inPlace + 3);
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

// Cancelled between two blocks: the partial copies of a resumable source stay, those of a small one go.
TEST(VerifiedCopier, CancellationKeepsOnlyResumablePartialCopies) {
  for (const qint64 resumeMin : {4 * MiB, 16 * MiB}) {
    Disks disks;
    disks.card.add(QStringLiteral("A001.MOV"), 8 * MiB, 1);
    std::stop_source stop;
    Recorder rec;
    VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB, true, true, resumeMin);
    EXPECT_THROW(c.run(
                     disks.card.plan,
                     [&](const CopyProgress& p) {
                       rec.values.append(p);
                       if (p.bytesDone >= 3 * MiB) stop.request_stop();
                     },
                     stop.get_token()),
                 CancellationError);
    const QStringList parts = partsUnder(disks.base);
    if (resumeMin == 4 * MiB) {
      ASSERT_EQ(parts.size(), 2);
      for (const QString& p : parts) {
        EXPECT_EQ(QFileInfo(p).size(), 3 * MiB);
        EXPECT_TRUE(FileIO::isOwnPart(p));
      }
    } else {
      EXPECT_TRUE(parts.isEmpty());
    }
    EXPECT_EQ(rec.count(Kind::failed), 0);
  }
}

// Cancelled in the middle of a file while the files before it are still being flushed and read back: those are
// finished and put in place, the cancelled one leaves nothing behind, and the run gives no result.
TEST(VerifiedCopier, CancellationFinishesTheFilesBeforeAndLeavesNothingOfItsOwn) {
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 2 * MiB, 1);
  disks.card.add(QStringLiteral("A002.MOV"), 3 * MiB + 9, 2);
  disks.card.add(QStringLiteral("A003.MOV"), 8 * MiB, 3);
  std::stop_source stop;
  Recorder rec;
  VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
  bool cancelledWhileChecking = false;
  EXPECT_THROW(c.run(
                   disks.card.plan,
                   [&](const CopyProgress& p) {
                     rec.values.append(p);
                     if (p.currentFile != QStringLiteral("A003.MOV") || stop.stop_requested()) return;
                     cancelledWhileChecking = !QFileInfo::exists(disks.onWork(QStringLiteral("A002.MOV")));
                     stop.request_stop();
                   },
                   stop.get_token()),
               CancellationError);
  EXPECT_TRUE(cancelledWhileChecking);
  for (const QString& name : {QStringLiteral("A001.MOV"), QStringLiteral("A002.MOV")}) {
    EXPECT_EQ(xxhsum(disks.onWork(name)), xxhsum(disks.card.root + QLatin1Char('/') + name));
    EXPECT_EQ(xxhsum(disks.onBackup(name)), xxhsum(disks.card.root + QLatin1Char('/') + name));
  }
  EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("A003.MOV"))));
  EXPECT_FALSE(QFileInfo::exists(disks.onBackup(QStringLiteral("A003.MOV"))));
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  EXPECT_EQ(rec.count(Kind::verifying), 4);
  EXPECT_EQ(rec.count(Kind::failed), 0);
  expectTablesClear();
}

// Cancelled during the re-read of the last file: that file is finished and the run returns its results.
TEST(VerifiedCopier, CancellationDuringTheLastReReadCompletes) {
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 1 * MiB, 1);
  std::stop_source stop;
  VerifiedCopier c = copier({disks.work});
  VerifiedCopier::Hooks hooks;
  hooks.beforeVerify = [&](const QString&) { stop.request_stop(); };
  c.setHooks(hooks);
  const auto results = c.run(disks.card.plan, {}, stop.get_token());
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].verifiedCopies(), 1);
}

// One unreadable file on a card that is still there: recorded as not copied, and the next files go on.
TEST(VerifiedCopier, UnreadableFileOnAPresentCardIsRecordedAndSkipped) {
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 1 * MiB, 1);
  disks.card.add(QStringLiteral("A002.MOV"), 1 * MiB, 2);
  // A folder opens for reading but every read fails, even for root.
  QFile::remove(disks.card.plan.copies[0].source.path);
  QDir().mkpath(disks.card.plan.copies[0].source.path);
  const auto results = copier({disks.work, disks.backup}).run(disks.card.plan, {});
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0].sourceHash, 0u);
  EXPECT_EQ(results[0].verified,
            (QMap<QString, bool>{{QStringLiteral("UUID-WORK"), false}, {QStringLiteral("UUID-BACKUP"), false}}));
  EXPECT_EQ(results[1].verifiedCopies(), 2);
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}

// The card pulled out in the middle of a large file: its file system stops answering (ext4 shutdown) and the system
// takes the volume away.
TEST(VerifiedCopier, CardRemovedMidCopyThrowsAndLeavesNothing) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount and shut down a card image";
  Disks disks;
  const QString cardRoot = disks.base + QStringLiteral("/CARTE");
  Mount card(cardRoot, QStringLiteral("ext4"), {}, 96);
  if (!card.ok) GTEST_SKIP() << "cannot loop-mount an ext4 image here";
  Card onCard(cardRoot);
  onCard.add(QStringLiteral("DCIM/A001.MOV"), 40 * MiB, 1);
  onCard.add(QStringLiteral("DCIM/A002.MOV"), 1 * MiB, 2);
  ::sync();
  VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB, true, true, /*resumeMin=*/1 * MiB);
  bool pulled = false;
  const auto pull = [&](const CopyProgress& p) {
    if (pulled || p.bytesDone < 5 * MiB) return;
    pulled = true;
    const int fd = ::open(QFile::encodeName(cardRoot).constData(), O_RDONLY | O_DIRECTORY);
    quint32 flags = 2;  // EXT4_GOING_FLAGS_NOLOGFLUSH
    ASSERT_EQ(::ioctl(fd, _IOR('X', 125, quint32), &flags), 0);
    ::close(fd);
    vantel::test::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), cardRoot});
  };
  try {
    c.run(onCard.plan, pull);
    ADD_FAILURE() << "no error";
  } catch (const CopyError& e) {
    EXPECT_EQ(e.kind(), CopyError::Kind::sourceUnreadable);
    EXPECT_EQ(e.description(),
              QStringLiteral("Impossible de lire DCIM/A001.MOV sur la carte (erreur d'entrée-sortie)"));
  }
  EXPECT_TRUE(pulled);
  // Even a resumable file's partial copies go: its card is gone.
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("DCIM/A002.MOV"))));
}
