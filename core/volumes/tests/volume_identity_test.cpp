/*
 * Checks how a path or a mount table becomes disk identities, and how two devices carrying one
 * UUID are told apart. Each test fills a fake mount table held by the fixture, then calls the
 * static functions of VolumeIdentity, which read whichever source is installed. Volumes therefore
 * have to be mounted in the fake before the question is asked.
 */
#include "core/volumes/volume_identity.h"

#include "platform/fake_volume_source.h"

#include <gtest/gtest.h>

namespace {

// An absent optional and an empty string are different inputs here: a defaulted host is not there
// at all, while QString() is a host that is there but empty.
VolumeInfo volume(const char* mountPoint, std::optional<QString> uuid, std::optional<QString> label = {},
                  std::optional<QString> host = {}, std::optional<QString> path = {}) {
  VolumeInfo v;
  v.mountPoint = QString::fromUtf8(mountPoint);
  v.uuid = std::move(uuid);
  v.label = std::move(label);
  v.remountHost = std::move(host);
  v.remountPath = std::move(path);
  return v;
}

class VolumeIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override { VolumeSource::install(&fake_); }
  // The installed source is a bare pointer to a member of the fixture, so it has to be withdrawn
  // before the fixture is destroyed. GoogleTest builds a new fixture for each test, so no mount
  // carries over to the next.
  void TearDown() override { VolumeSource::install(nullptr); }
  FakeVolumeSource fake_;
};

}  // namespace

TEST_F(VolumeIdentityTest, KnownByUuidElseByNetworkSource) {
  fake_.mount(volume("/m/T7", QStringLiteral("5A1C-22F0"), QStringLiteral("T7 Rushs")));
  fake_.mount(volume("/m/Share", std::nullopt, std::nullopt, QStringLiteral("nas.local"), QStringLiteral("/Rushs")));
  fake_.mount(volume("/m/Both", QStringLiteral("UUID-B"), std::nullopt, QStringLiteral("nas"), QStringLiteral("/B")));
  // With no UUID and an empty host there is nothing to build a key from: identify throws NoUUID
  // and mounted() leaves the volume out.
  fake_.mount(volume("/m/NoHost", std::nullopt, std::nullopt, QString(), QStringLiteral("/x")));
  // This one has a UUID, yet its mount point's name starts with a dot, which keeps it out of
  // mounted() and mountedUUIDs().
  fake_.mount(volume("/m/.hidden", QStringLiteral("H")));

  // A path deep in a disk gives the identity of the disk itself, with the mount point as its path,
  // so it equals the one asked for at the root.
  const VolumeIdentity deep = VolumeIdentity::identify(QStringLiteral("/m/T7/P-Mariage/2-RUSHS"));
  EXPECT_EQ(deep,
            (VolumeIdentity{QStringLiteral("5A1C-22F0"), QStringLiteral("T7 Rushs"), true, QStringLiteral("/m/T7")}));
  EXPECT_EQ(deep, VolumeIdentity::identify(QStringLiteral("/m/T7")));

  // The key is net: followed by the host and the remote path, nas.local and /Rushs; the folder
  // 2024 below the mount point plays no part.
  const VolumeIdentity share = VolumeIdentity::identify(QStringLiteral("/m/Share/2024"));
  EXPECT_EQ(share.uuid, QStringLiteral("net:nas.local/Rushs"));
  EXPECT_EQ(share.name, QStringLiteral("Share"));  // no label: the mount point's name
  EXPECT_TRUE(share.isNetwork());

  // A volume's own UUID wins over its host and path, and it then does not count as a network
  // volume.
  const VolumeIdentity both = VolumeIdentity::identify(QStringLiteral("/m/Both"));
  EXPECT_EQ(both.uuid, QStringLiteral("UUID-B"));
  EXPECT_FALSE(both.isNetwork());

  EXPECT_THROW(VolumeIdentity::identify(QStringLiteral("/m/NoHost")), VolumeIdentity::NoUUID);
  EXPECT_THROW(VolumeIdentity::identify(QStringLiteral("/elsewhere")), VolumeIdentity::NoUUID);

  QStringList uuids;
  for (const VolumeIdentity& v : VolumeIdentity::mounted()) uuids << v.uuid;
  EXPECT_EQ(uuids, (QStringList{"5A1C-22F0", "net:nas.local/Rushs", "UUID-B"}));
  EXPECT_EQ(VolumeIdentity::mountedUUIDs(), (QSet<QString>{"5A1C-22F0", "net:nas.local/Rushs", "UUID-B"}));
}

TEST_F(VolumeIdentityTest, NothingMountedGivesEmptyLists) {
  EXPECT_TRUE(VolumeIdentity::mounted().isEmpty());
  EXPECT_TRUE(VolumeIdentity::mountedUUIDs().isEmpty());
}

// A block copy of a disk keeps its UUID: the other device is named, whichever of the two is asked about; the same
// device at a second path, a volume of another UUID and a disk no longer in the table name nothing.
TEST_F(VolumeIdentityTest, AnotherDeviceWithTheSameUuidIsNamedNotTheSameDiskAtASecondPath) {
  // The source is the device behind the mount point. It alone separates a second mount of one
  // disk, sdb1 twice, from a block copy, sdc1.
  auto on = [](const char* mountPoint, const char* source, const char* uuid) {
    VolumeInfo v = volume(mountPoint, QString::fromUtf8(uuid), QStringLiteral("TRAVAIL"));
    v.source = QString::fromUtf8(source);
    return v;
  };
  fake_.mount(on("/m/TRAVAIL", "/dev/sdb1", "U-1"));
  fake_.mount(on("/m/TRAVAIL-bis", "/dev/sdb1", "U-1"));
  fake_.mount(on("/m/TRAVAIL1", "/dev/sdc1", "U-1"));
  fake_.mount(on("/m/SAUVEGARDE", "/dev/sdd1", "U-2"));

  // A trailing slash on the root changes nothing. Asked from the copy, both mount points of the
  // first device are listed, in the order they were mounted.
  const struct {
    const char* root;
    const char* uuid;
    QStringList others;
  } cases[] = {
      {"/m/TRAVAIL", "U-1", {"/m/TRAVAIL1"}},
      {"/m/TRAVAIL-bis/", "U-1", {"/m/TRAVAIL1"}},
      {"/m/TRAVAIL1", "U-1", {"/m/TRAVAIL", "/m/TRAVAIL-bis"}},
      {"/m/SAUVEGARDE", "U-2", {}},
      {"/m/PARTI", "U-1", {}},
  };
  for (const auto& c : cases) {
    const VolumeIdentity disk{QString::fromUtf8(c.uuid), QStringLiteral("TRAVAIL"), true, QString::fromUtf8(c.root)};
    EXPECT_EQ(VolumeIdentity::otherDisksWithSameUUID(disk), c.others) << c.root;
  }
  // A folder on the disk stands for the disk; a folder of the UUID's disk that another disk now holds, for nothing.
  EXPECT_EQ(VolumeIdentity::otherDisksWithSameUUID(QStringLiteral("U-1"), QStringLiteral("/m/TRAVAIL/P-Forel/2-RUSHS")),
            QStringList{"/m/TRAVAIL1"});
  EXPECT_TRUE(
      VolumeIdentity::otherDisksWithSameUUID(QStringLiteral("U-1"), QStringLiteral("/m/SAUVEGARDE/P")).isEmpty());
}
