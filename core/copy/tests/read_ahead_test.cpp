#include "core/copy/tests/copy_fixture.h"
#include "core/copy/xxh64.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace copytest;

namespace {

struct Disks {
  QString base = vantel::test::makeTempDir(QStringLiteral("read-ahead"));
  Card card{base + QStringLiteral("/CARD")};
  Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  Destination backup = destination(base + QStringLiteral("/SECOURS"), QStringLiteral("UUID-BACKUP"));
  QString onWork(const QString& relative) const { return work.rootPath + QStringLiteral("/P-Test/") + relative; }
  QString onBackup(const QString& relative) const { return backup.rootPath + QStringLiteral("/P-Test/") + relative; }
};

}  // namespace

// A card of tiny files: while one disk's writer is still on a file, the card goes on being read, several files
// ahead. When the card's reader waited on each file's creation on that disk, the two took turns, and a loaded
// computer made every turn longer. Every file still counts only once copied, flushed and read back on both disks.
TEST(CardReadAhead, TinyFilesAreReadWhileADisksWriterIsHeldOnAnEarlierOne) {
  Disks disks;
  for (int i = 1; i <= 12; ++i)
    disks.card.add(QStringLiteral("DCIM/DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')), 10'000, quint64(i),
                   MediaKind::photo);
  VerifiedCopier c = copier({disks.work, disks.backup});
  const QString firstPart = VerifiedCopier::partOf(disks.onWork(disks.card.plan.copies.first().relativeTarget));
  std::mutex m;
  std::condition_variable moved;
  int begun = -1;
  bool readOnWhileHeld = false;
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&](int i) {
    {
      std::lock_guard lock(m);
      begun = std::max(begun, i);
    }
    moved.notify_all();
  };
  hooks.beforeWrite = [&](const QString& part) {
    if (part != firstPart) return;
    std::unique_lock lock(m);
    // Bounded: a reader that waits for this very write never begins the seventh file.
    readOnWhileHeld = moved.wait_for(lock, std::chrono::seconds(60), [&] { return begun >= 6; });
  };
  c.setHooks(hooks);
  Recorder rec;
  const QList<CopyResult> results = c.run(disks.card.plan, rec.callback());
  EXPECT_TRUE(readOnWhileHeld);
  ASSERT_EQ(results.size(), 12);
  for (const CopyResult& r : results) {
    EXPECT_EQ(r.verifiedCopies(), 2) << r.file.relativeTarget.toStdString();
    const QByteArray card = vantel::test::readFile(r.file.source.path);
    EXPECT_EQ(vantel::test::readFile(disks.onWork(r.file.relativeTarget)), card);
    EXPECT_EQ(vantel::test::readFile(disks.onBackup(r.file.relativeTarget)), card);
  }
  EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::done());
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());
}
