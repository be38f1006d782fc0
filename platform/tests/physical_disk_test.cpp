/*
 * Checks that PhysicalDisk::of gives equal values for folders on one drive and different values
 * for folders on separate drives. The first case compares two sibling folders, a missing path and
 * a folder in /dev/shm. The second needs root: it mounts both partitions of one image and compares
 * them with each other and with a separate loop image. The fixture's constructor returns at the
 * first step that fails, so ok() must be checked before its mount points are used.
 */
#include "platform/physical_disk.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using vantel::test::makeTempDir;
using vantel::test::runProgram;

namespace {

// One drive image cut into two ext4 partitions, attached to a loop device with its partitions and mounted (root only).
class TwoPartitionImage {
 public:
  explicit TwoPartitionImage(const QString& folder) : image_(folder + QStringLiteral("/drive.img")) {
    // An MS-DOS partition table: two Linux partitions of 14 MiB, at 1 MiB and at 16 MiB.
    QByteArray mbr(512, '\0');
    // Entries are 16 bytes each from byte 446 on. First sector and length are stored low byte
    // first whatever the host's order: 2048 (0x800) becomes 00 08 00 00.
    auto entry = [&](int index, quint32 first, quint32 sectors) {
      char* e = mbr.data() + 446 + qptrdiff(16) * index;
      e[4] = char(0x83);
      for (int i = 0; i < 4; ++i) {
        e[8 + i] = char((first >> (8 * i)) & 0xff);
        e[12 + i] = char((sectors >> (8 * i)) & 0xff);
      }
    };
    // In 512-byte sectors: 2048 is 1 MiB and 28672 is 14 MiB. This partition ends at sector 30720,
    // before the next starts at 32768; that one ends at 61440, inside the image's 65536.
    entry(0, 2048, 28672);
    entry(1, 32768, 28672);
    // Without these two signature bytes the sector is not recognised as a partition table.
    mbr[510] = char(0x55);
    mbr[511] = char(0xaa);
    QFile file(image_);
    if (!file.open(QIODevice::WriteOnly) || file.write(mbr) != 512 || !file.resize(qint64(32) * 1024 * 1024)) return;
    file.close();
    QByteArray out;
    const QStringList attach{QStringLiteral("-P"), QStringLiteral("-f"), QStringLiteral("--show"), image_};
    if (runProgram(QStringLiteral("losetup"), attach, &out) != 0) return;
    // Set only once losetup has succeeded, so the destructor detaches nothing that was never
    // attached; trimmed because the printed path ends in a newline.
    device_ = QString::fromUtf8(out).trimmed();
    // Some kernels read no partition table on loop devices; partx adds the partitions then (and fails, harmlessly,
    // when the kernel already did).
    runProgram(QStringLiteral("partx"), {QStringLiteral("-a"), device_});
    for (int p = 1; p <= 2; ++p) {
      const QString partition = device_ + QStringLiteral("p") + QString::number(p);
      const QString mountPoint = folder + QStringLiteral("/part") + QString::number(p);
      // The partition's device node can appear some time after the attach, and mkfs needs it.
      if (!vantel::test::waitUntil([&] { return QFile::exists(partition); }, 60000)) return;
      if (runProgram(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), partition}) != 0 ||
          !QDir().mkpath(mountPoint) || runProgram(QStringLiteral("mount"), {partition, mountPoint}) != 0)
        return;
      // Recorded only after a successful mount: a failure on the second partition leaves one
      // entry, so ok() is false and the destructor still unmounts the first.
      mounted_ << mountPoint;
    }
  }
  ~TwoPartitionImage() {
    // Unmounting comes first, since a mounted partition keeps the loop device in use.
    for (const QString& m : mounted_) runProgram(QStringLiteral("umount"), {m});
    if (!device_.isEmpty()) runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), device_});
    QFile::remove(image_);
  }
  TwoPartitionImage(const TwoPartitionImage&) = delete;
  TwoPartitionImage& operator=(const TwoPartitionImage&) = delete;

  bool ok() const { return mounted_.size() == 2; }
  // Counts from 0 while device names count from 1: partition(0) is the mount of "p1".
  QString partition(int index) const { return mounted_.value(index); }

 private:
  QString image_;
  QString device_;
  QStringList mounted_;
};

}  // namespace

TEST(PhysicalDisk, FoldersOfOneFileSystemAreOneDiskAndOthersAreNot) {
  const QString base = makeTempDir(QStringLiteral("disk"));
  ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/TRAVAIL")) && QDir().mkpath(base + QStringLiteral("/SECOURS")));
  const auto work = PhysicalDisk::of(base + QStringLiteral("/TRAVAIL"));
  ASSERT_TRUE(work.has_value());
  EXPECT_EQ(PhysicalDisk::of(base + QStringLiteral("/SECOURS")), work);
  EXPECT_EQ(PhysicalDisk::of(base + QStringLiteral("/nothing/here")), std::nullopt);
  QTemporaryDir shm(QStringLiteral("/dev/shm/vantel-XXXXXX"));  // a memory file system has no drive
  ASSERT_TRUE(shm.isValid());
  const auto memory = PhysicalDisk::of(shm.path());
  ASSERT_TRUE(memory.has_value());
  EXPECT_TRUE(memory->startsWith(QLatin1String("fs:"))) << memory->toStdString();
  EXPECT_NE(memory, work);
}

TEST(PhysicalDisk, TwoPartitionsOfOneDriveAreOneDisk) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to attach and mount a partitioned image";
  const QString folder = makeTempDir(QStringLiteral("drive"));
  TwoPartitionImage drive(folder);
  ASSERT_TRUE(drive.ok()) << "the partitioned image could not be mounted";
  LoopImage other(folder + QStringLiteral("/other"), QStringLiteral("AUTRE"));
  ASSERT_TRUE(other.ok());

  const auto first = PhysicalDisk::of(drive.partition(0));
  const auto second = PhysicalDisk::of(drive.partition(1) + QStringLiteral("/"));
  ASSERT_TRUE(first.has_value());
  // An "fs:" value would name a file system rather than a drive, as for the memory file system
  // above.
  EXPECT_FALSE(first->startsWith(QLatin1String("fs:"))) << first->toStdString();
  EXPECT_EQ(second, first);
  EXPECT_NE(PhysicalDisk::of(other.mountPoint()), first);
}
