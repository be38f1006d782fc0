/*
 * Checks which mounts count as external volumes, how a network source splits into host and path,
 * and how a path finds its volume. The first three cases work on made-up data; the last needs root
 * and follows a real loop mount from its appearance to its removal. Both MountWatcher cases set
 * VANTEL_MOUNT_ROOTS, the folders under which mounts count, before using the watcher.
 */
#include "platform/fake_volume_source.h"
#include "platform/mount_watcher.h"
#include "platform/tests/loop_image.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUuid>

namespace {

// Lines in the form of /proc/self/mountinfo. The optional fields before the lone "-" vary in
// number ("shared:1" on one line, none on the others), so type and source can only be found after
// that dash. The kernel writes a space in a path as \040, and the last line must be skipped
// without losing the others.
const QByteArray kTable =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "29 28 0:26 / /mnt/sandbox/python ro,nosuid - tmpfs tools ro,size=4k\n"
    "46 28 7:0 / /media/u/CARTE rw,relatime shared:1 - exfat /dev/loop0 rw\n"
    "47 28 7:1 / /media/u/A\\040B rw,relatime - ext4 /dev/loop1 rw\n"
    "48 28 0:40 / /media/u/Rushs rw - cifs //nas.local/Rushs rw\n"
    "49 28 0:41 / /media/u/Export rw - nfs4 nas:/export/films rw\n"
    "50 28 7:0 /DCIM /media/u/bind rw - exfat /dev/loop0 rw\n"
    "51 28 254:1 / /srv/data rw - ext4 /dev/vdb rw\n"
    "garbage line\n";

}  // namespace

TEST(MountWatcher, KeepsOnlyExternalMountsOfTheTable) {
  // Roots are separated by colons. /mnt is among them so that the tmpfs line cannot be left out
  // for its place alone.
  qputenv("VANTEL_MOUNT_ROOTS", "/media/u:/mnt");
  QStringList points;
  for (const VolumeInfo& v : MountWatcher::externalMounts(kTable)) points << v.mountPoint;
  // The expected order is the table's. Device 7:0 occurs twice: its mount of "/" is kept, the one
  // of /DCIM is not.
  qunsetenv("VANTEL_MOUNT_ROOTS");
  // proc, tmpfs under a root, the system disk, a bind of a sub-folder and a fixed disk elsewhere are left out.
  EXPECT_EQ(points, (QStringList{"/media/u/CARTE", "/media/u/A B", "/media/u/Rushs", "/media/u/Export"}));
}

TEST(VolumeInfo, NetworkMountsGiveTheirHostAndPath) {
  const struct {
    const char* fsType;
    const char* source;
    const char* host;  // nullptr: none
    const char* path;
  } cases[] = {
      {"cifs", "//nas.local/Rushs", "nas.local", "/Rushs"},
      {"cifs", "//nas.local/Rushs/2024", "nas.local", "/Rushs/2024"},
      {"nfs4", "nas:/export/films", "nas", "/export/films"},
      {"fuse.sshfs", "user@studio:/Volumes/T7", "studio", "/Volumes/T7"},
      {"cifs", "//", nullptr, nullptr},
  };
  // The user before "@" is dropped from the host, and a bare "//" gives neither host nor path.
  for (const auto& c : cases) {
    VolumeInfo v;
    v.fsType = QString::fromUtf8(c.fsType);
    v.source = QString::fromUtf8(c.source);
    VolumeInfo::identify(v);
    EXPECT_EQ(v.remountHost, c.host ? std::optional<QString>(c.host) : std::nullopt) << c.source;
    EXPECT_EQ(v.remountPath, c.path ? std::optional<QString>(c.path) : std::nullopt) << c.source;
    EXPECT_FALSE(v.uuid.has_value());
  }
}

TEST(FakeVolumeSource, FindsTheDeepestVolumeHoldingAPath) {
  FakeVolumeSource fake;
  QSignalSpy mounted(&fake, &VolumeSource::mounted);
  QSignalSpy unmounted(&fake, &VolumeSource::unmounted);
  VolumeInfo outer;
  outer.mountPoint = QStringLiteral("/m/Disk");
  outer.uuid = QStringLiteral("OUTER");
  VolumeInfo inner;
  // The trailing slash is deliberate here: the volume must still be found, and unmounted below, by
  // the path without it.
  inner.mountPoint = QStringLiteral("/m/Disk/inner/");
  inner.uuid = QStringLiteral("INNER");
  fake.mount(outer, {100, 1000});
  fake.mount(inner);
  EXPECT_EQ(fake.volumeAt("/m/Disk/inner/a/b")->uuid, QStringLiteral("INNER"));
  // "innerX" only shares its first letters with "inner"; matching stops at whole folder names, so
  // the outer disk holds it.
  EXPECT_EQ(fake.volumeAt("/m/Disk/innerX")->uuid, QStringLiteral("OUTER"));
  EXPECT_FALSE(fake.volumeAt("/m/Other").has_value());
  EXPECT_EQ(fake.space("/m/Disk/x").capacity, 1000);
  fake.unmount("/m/Disk/inner");
  fake.unmount("/m/Disk/inner");  // already gone: no second notice
  EXPECT_EQ(mounted.size(), 2);
  ASSERT_EQ(unmounted.size(), 1);
  EXPECT_EQ(unmounted[0][0].toString(), QStringLiteral("/m/Disk/inner"));
}

TEST(MountWatcher, ToldOfALoopMountedDiskWithItsUuidAndLabel) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to loop-mount a disk image";
  const QString root = vantel::test::makeTempDir(QStringLiteral("mounts"));
  qputenv("VANTEL_MOUNT_ROOTS", root.toUtf8());
  const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Made after the roots are set, and spied on before the image is mounted, so that the first
  // notice is not missed.
  MountWatcher watcher;
  QSignalSpy mounted(&watcher, &VolumeSource::mounted);
  QSignalSpy unmounted(&watcher, &VolumeSource::unmounted);
  {
    // The image lives only in this block: leaving it ends the mount, which the wait after the
    // block expects to be told of. The space in the folder's name also puts the decoding of \040
    // to the test on a real table.
    LoopImage image(root + QStringLiteral("/CARTE A"), QStringLiteral("EOS_R5"), uuid);
    ASSERT_TRUE(image.ok());
    ASSERT_TRUE(mounted.wait(60000));
    EXPECT_EQ(mounted[0][0].toString(), image.mountPoint());

    const QList<VolumeInfo> volumes = watcher.volumes();
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes[0].uuid, uuid);
    EXPECT_EQ(volumes[0].label, QStringLiteral("EOS_R5"));
    EXPECT_EQ(watcher.volumeAt(image.mountPoint() + QStringLiteral("/DCIM/100CANON"))->uuid, uuid);
    const VolumeInfo::Space space = watcher.space(image.mountPoint());
    // Both values are optional and must be present before they are dereferenced below.
    ASSERT_TRUE(space.capacity && space.free);
    EXPECT_GT(*space.capacity, 8 * 1024 * 1024);
    EXPECT_LE(*space.free, *space.capacity);
    EXPECT_TRUE(unmounted.isEmpty());
  }
  ASSERT_TRUE(unmounted.wait(60000));
  EXPECT_EQ(unmounted[0][0].toString(), root + QStringLiteral("/CARTE A"));
  // Still one: the unmount brought no further mounted notice.
  EXPECT_EQ(mounted.size(), 1);
  EXPECT_TRUE(watcher.volumes().isEmpty());
  qunsetenv("VANTEL_MOUNT_ROOTS");
}
