#include "core/copy/xxh64.h"
#include "core/copy/tests/copy_fixture.h"
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <thread>

using namespace copytest;

namespace {

// Pages of a file's range that are dirty or being written back, from cachestat(2); absent where it is missing.
std::optional<quint64> unwrittenPages(const QString& path, qint64 from, qint64 length) {
  struct {
    quint64 offset, length;
  } range{quint64(from), quint64(length)};
  struct {
    quint64 cache, dirty, writeback, evicted, recentlyEvicted;
  } found{};
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const long rc = ::syscall(451, fd, &range, &found, 0);
  ::close(fd);
  if (rc != 0) return std::nullopt;
  return found.dirty + found.writeback;
}

}  // namespace

// The copy's writes to a disk: each block written back as the next one is written, so that at most one block is
// left to the final flush; writes held while the disk is busy leave their pages in the cache, and what they left is
// drained one block more per block written, never waited for all at once. The bytes on the disk are the bytes
// written, whatever was held.
TEST(CopyWrites, EachBlockIsWrittenBackBehindAndWhatHeldWritesLeftDrainsBlockByBlock) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("writes"));
  struct statfs fs {};
  ASSERT_EQ(::statfs(QFile::encodeName(dir).constData(), &fs), 0);
  if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC)
    GTEST_SKIP() << "a file system in memory writes nothing back";
  constexpr qint64 block = MiB;
  struct Case {
    const char* what;
    int held;                      // blocks written first with room to hold eight blocks
    QList<qint64> unwrittenAfter;  // blocks not written back after each of the following writes, none held
  };
  const Case cases[] = {
      {"nothing held", 0, {1, 1, 1, 1, 1, 1}},
      {"six blocks held, then drained", 6, {5, 4, 3, 2, 1, 1}},
  };
  const QString sourcePath = dir + QStringLiteral("/source");
  writeRandomFile(sourcePath, 12 * block, 5);
  const QByteArray source = vantel::test::readFile(sourcePath);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const QString path = dir + QStringLiteral("/copy-%1").arg(k.held);
    FileHandle h = FileHandle::create(path);
    h.setNoCache();
    qint64 at = 0;
    for (int i = 0; i < k.held; ++i, at += block) {
      h.write(source.constData() + at, block, 8 * block);
      EXPECT_EQ(h.unwrittenBytes(), at + block);
    }
    QList<qint64> unwritten;
    for (qsizetype i = 0; i < k.unwrittenAfter.size(); ++i, at += block) {
      h.write(source.constData() + at, block);
      unwritten.append(h.unwrittenBytes() / block);
    }
    EXPECT_EQ(unwritten, k.unwrittenAfter);
    // Everything before the last block is on the disk already, and out of the cache's dirty pages.
    if (const auto pages = unwrittenPages(path, 0, at - block)) {
      EXPECT_EQ(*pages, 0u);
    }
    h.flushToMedium();
    h.close();
    XXH64Hasher written;
    written.update(source.constData(), size_t(at));
    EXPECT_EQ(xxh64OfFile(path, 8 * MiB), written.finalize());
  }
}

// A prefetch reads the whole range asked, not only the device's read-ahead window that one request stops at.
TEST(CopyWrites, PrefetchReadsTheWholeRangeAskedPastTheReadAheadWindow) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("prefetch"));
  if (fileSystemType(dir) == TMPFS_MAGIC) GTEST_SKIP() << "a tmpfs keeps every page in memory";
  const QString path = dir + QStringLiteral("/C0001.MP4");
  vantel::test::writeRandomFile(path, 24 * MiB, 7);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  ASSERT_LT(residentBytes(path), 1 * MiB);
  FileIO::prefetch(path, 20 * MiB);
  qint64 resident = 0;
  for (int i = 0; i < 5000 && resident < 20 * MiB; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    resident = residentBytes(path);
  }
  // The advice is best effort: under memory pressure the kernel may leave a few pages of it unread. Far past one
  // window (128 KiB) is what shows the range was asked whole.
  EXPECT_GE(resident, 20 * MiB - 256 * 1024);
  EXPECT_LE(resident, 21 * MiB);
}
