#include "app/disks/disk_roles.h"

#include <gtest/gtest.h>

namespace {

DiskRole role(const char* uuid, const char* folder = "") {
  return {QString::fromUtf8(uuid), QString::fromUtf8(folder)};
}

}  // namespace

TEST(DiskRoles, GivingTakingAndMovingARoleKeepsTheFolderAndTheOthersOrder) {
  AppSettings s;
  s.workDisks = {role("W1")};
  s.backupDisks = {role("B1"), role("X", "Projets"), role("B3")};

  const AppSettings work = DiskRoles::withRole(s, "X", DiskUse::travail);
  EXPECT_EQ(work.workDisks, (QList<DiskRole>{role("W1"), role("X", "Projets")}));
  EXPECT_EQ(work.backupDisks, (QList<DiskRole>{role("B1"), role("B3")}));

  // The role it has already: moved to the end of its list.
  EXPECT_EQ(DiskRoles::withRole(s, "B1", DiskUse::sauvegarde).backupDisks,
            (QList<DiskRole>{role("X", "Projets"), role("B3"), role("B1")}));
  // A new disk, and taking off the role of a disk that has none: an equal record.
  EXPECT_EQ(DiskRoles::withRole(s, "N", DiskUse::archive).archiveDisks, QList<DiskRole>{role("N")});
  EXPECT_EQ(DiskRoles::withRole(s, "N", std::nullopt), s);
  // Listed twice by hand: the first entry's folder wins, every entry goes.
  s.archiveDisks = {role("W1", "Archives")};
  const AppSettings none = DiskRoles::withRole(s, "W1", std::nullopt);
  EXPECT_TRUE(none.workDisks.isEmpty());
  EXPECT_TRUE(none.archiveDisks.isEmpty());
  EXPECT_EQ(DiskRoles::withRole(s, "W1", DiskUse::sauvegarde).backupDisks.last(), role("W1"));
}

TEST(DiskRoles, ArchiveDisksOwnFirstThenTheTeamsByUuid) {
  AppSettings s;
  s.archiveDisks = {role("Z", "Archives"), role("A")};
  const QSet<QString> uuids = DiskRoles::archiveDiskUUIDs(s, {"T2", "T1", "H"}, {"H"});
  EXPECT_EQ(uuids, (QSet<QString>{"Z", "A", "T1", "T2"}));
  EXPECT_EQ(DiskRoles::allArchiveDisks(s, uuids),
            (QList<DiskRole>{role("Z", "Archives"), role("A"), role("T1"), role("T2")}));
}
