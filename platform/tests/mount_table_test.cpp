#include "platform/mount_table.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

bool mountTmpfs(const QString& point) {
  QDir().mkpath(point);
  return vantel::test::runProgram(QStringLiteral("mount"),
                                  {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                   QStringLiteral("size=1m"), QStringLiteral("tmpfs"), point}) == 0;
}

void lazyUnmount(const QString& point) {
  vantel::test::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), point});
}

}  // namespace

TEST(MountTable, DeviceOfTheLastMountListedAtAPoint) {
  const QByteArray table =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "30 28 8:17 / /mnt/DISQUE\\040A rw - ext4 /dev/sdb1 rw\n"
      "31 28 8:33 / /mnt/B rw - exfat /dev/sdc1 rw\n"
      "32 31 7:0 / /mnt/B rw - ext4 /dev/loop0 rw\n"
      "broken line\n";
  EXPECT_EQ(MountTable::deviceAt(table, "/mnt/DISQUE A"), makedev(8, 17));
  EXPECT_EQ(MountTable::deviceAt(table, "/mnt/B"), makedev(7, 0));  // mounted over the first one
  EXPECT_FALSE(MountTable::deviceAt(table, "/mnt/DISQUE\\040A"));
  EXPECT_FALSE(MountTable::deviceAt(table, "/mnt"));
}

// A disk unmounted with its mount folder left behind no longer holds the folder; a disk still mounted does.
TEST(MountTable, UnmountedDiskNoLongerHoldsItsFolder) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount tmpfs";
  const QString point = vantel::test::makeTempDir(QStringLiteral("mounts")) + QStringLiteral("/SAUVEGARDE");
  if (!mountTmpfs(point)) GTEST_SKIP() << "cannot mount tmpfs here";
  const QString folder = point + QStringLiteral("/Projets");
  ASSERT_TRUE(QDir().mkpath(folder));

  const auto mount = MountTable::holding(folder);
  ASSERT_TRUE(mount);
  EXPECT_EQ(mount->point, QFile::encodeName(point));
  EXPECT_EQ(mount->device, mount->rootDevice);
  EXPECT_TRUE(MountTable::holds(*mount, folder));
  EXPECT_TRUE(MountTable::holds(*mount, point));

  lazyUnmount(point);
  ASSERT_TRUE(QDir().mkpath(folder));  // the folder as a program writing on the system disk would make it
  EXPECT_FALSE(MountTable::holds(*mount, folder));
  EXPECT_FALSE(MountTable::holds(*mount, point));

  EXPECT_FALSE(MountTable::holding(point + QStringLiteral("/absent")));
}

// A watch asked again and again follows the table as holds() does: another disk mounted or unmounted changes nothing,
// and the disk unmounted no longer holds its folder from the very next question.
TEST(MountTable, AWatchAskedAgainAndAgainSeesTheUnmountAtOnce) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount tmpfs";
  const QString base = vantel::test::makeTempDir(QStringLiteral("mounts"));
  const QString point = base + QStringLiteral("/SAUVEGARDE"), other = base + QStringLiteral("/AUTRE");
  if (!mountTmpfs(point)) GTEST_SKIP() << "cannot mount tmpfs here";
  const QString folder = point + QStringLiteral("/Projets");
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto mount = MountTable::holding(folder);
  ASSERT_TRUE(mount);

  // The table alone: a folder of the system disk, asked about with the mount's point and device.
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(base).constData(), &st), 0);
  const MountTable::Mount listed{mount->point, mount->device, st.st_dev};

  MountTable::Watch watch;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(watch.holds(*mount, folder)) << i;
    EXPECT_TRUE(watch.holds(listed, base)) << i;
  }
  ASSERT_TRUE(mountTmpfs(other));
  EXPECT_TRUE(watch.holds(*mount, folder));
  lazyUnmount(other);
  EXPECT_TRUE(watch.holds(*mount, folder));
  EXPECT_TRUE(watch.holds(listed, base));

  lazyUnmount(point);
  EXPECT_FALSE(watch.holds(listed, base));
  ASSERT_TRUE(QDir().mkpath(folder));  // the folder as a program writing on the system disk would make it
  EXPECT_FALSE(watch.holds(*mount, folder));
  EXPECT_FALSE(watch.holds(*mount, point));
}
