// A disk the kernel turned read-only after an error while it stays mounted "rw": the disk check says it cannot be
// written, as it does for a disk mounted read-only, instead of offering it for the next copy.

#include "core/ingest/destination_check.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using vantel::test::isRoot;
using vantel::test::makeTempDir;
using vantel::test::runProgram;

namespace {

// An ext4 image that the kernel turns read-only on its first error, loop-mounted for the test.
struct RemountsReadOnly {
  QString point, image;
  bool ok = false;
  RemountsReadOnly() {
    const QString base = makeTempDir(QStringLiteral("ro"));
    point = base + QStringLiteral("/SAUVEGARDE");
    image = base + QStringLiteral("/disk.img");
    QDir().mkpath(point);
    QFile f(image);
    ok = isRoot() && f.open(QIODevice::WriteOnly) && f.resize(qint64(32) * 1'048'576);
    f.close();
    ok = ok &&
         runProgram(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-e"),
                                                  QStringLiteral("remount-ro"), image}) == 0 &&
         runProgram(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, point}) == 0;
  }
  ~RemountsReadOnly() {
    if (ok) runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), point});
    QFile::remove(image);
  }
  // What the kernel does on a disk error of the file system.
  bool fail() const {
    QByteArray device;
    if (runProgram(QStringLiteral("findmnt"),
                   {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("SOURCE"), point}, &device) != 0)
      return false;
    QFile trigger(QStringLiteral("/sys/fs/ext4/") + QString::fromLatin1(device.trimmed()).section(u'/', -1) +
                  QStringLiteral("/trigger_fs_error"));
    return trigger.open(QIODevice::WriteOnly) && trigger.write("test") > 0;
  }
};

}  // namespace

TEST(TurnedReadOnly, DiskCheckSaysItCannotBeWritten) {
  RemountsReadOnly disk;
  if (!disk.ok) GTEST_SKIP() << "needs root to mount an ext4 image";
  const Destination backup{QStringLiteral("UUID-BACKUP"), disk.point};
  EXPECT_FALSE(DestinationCheck::check(backup, 1, 0));
  if (!disk.fail()) GTEST_SKIP() << "this kernel cannot be asked for a file system error";
  // Writes are refused from now on, whatever the mount table says.
  QFile probe(disk.point + QStringLiteral("/essai"));
  ASSERT_FALSE(probe.open(QIODevice::WriteOnly));
  const auto problem = DestinationCheck::check(backup, 1, 0);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->kind, DestinationProblem::Kind::notWritable);
  EXPECT_EQ(DestinationCheck::describe(*problem, {}), QStringLiteral("Impossible d'écrire sur SAUVEGARDE."));
}
