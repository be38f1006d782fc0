// An import made on the work disk alone, whose files' names are not UTF-8 (kept as a card of another system had
// them), waiting for its second copy: the plan read back from the work disk finds them by their names' bytes.
#include "app/backups/second_copies.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeRaw(const QString& path, const QByteArray& bytes, const QDateTime& modified) {
  const int fd = ::open(FsName::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
  const qint64 ms = modified.toMSecsSinceEpoch();
  const timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

}  // namespace

TEST(SecondCopiesOddNames, ThePlanFindsTheWorkDisksFilesByTheirNamesBytes) {
  const QString root = vantel::test::makeTempDir(QStringLiteral("W"));
  const QString rushes = root + QStringLiteral("/P-Film/2-RUSHS/");
  ASSERT_TRUE(QDir().mkpath(rushes));
  const QDateTime shot(QDate(2026, 7, 10), QTime(10, 1, 2, 345), QTimeZone::utc());
  const QString latin1 = QStringLiteral("2-RUSHS/") + FsName::decode("\xE9t\xE9.MP4");
  const QString stray = QStringLiteral("2-RUSHS/") + FsName::decode("bad\xFF.WAV");
  writeRaw(rushes + FsName::decode("\xE9t\xE9.MP4"), "abc", shot);
  writeRaw(rushes + FsName::decode("bad\xFF.WAV"), "de", shot.addSecs(60));

  const std::optional<IngestPlan> plan =
      SecondCopies::pendingPlan({1, QStringLiteral("P-Film"), QStringLiteral("W1"), root, {latin1, stray}});
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->copies.size(), 2);
  EXPECT_EQ(plan->copies[0].source.path, root + QStringLiteral("/P-Film/") + latin1);
  EXPECT_EQ(plan->copies[0].source.size, 3);
  EXPECT_EQ(plan->copies[0].source.modified, shot);
  EXPECT_EQ(plan->copies[0].source.kind, MediaKind::video);
  EXPECT_EQ(plan->copies[1].source.modified, shot.addSecs(60));
  EXPECT_EQ(plan->copies[1].source.kind, MediaKind::audio);
  EXPECT_EQ(plan->totalBytes, 5);

  // « été » in UTF-8 reads the same and is not on the disk: the import waits.
  const QString lookAlike = QStringLiteral("2-RUSHS/") + FsName::decode("\xC3\xA9t\xC3\xA9.MP4");
  EXPECT_FALSE(SecondCopies::pendingPlan({1, QStringLiteral("P-Film"), QStringLiteral("W1"), root, {lookAlike}}));
}
