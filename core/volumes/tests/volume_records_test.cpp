/*
 * Checks two rules that need neither a real disk nor a library: which folder of a relative path
 * names the project, and what makes two disk identities equal. The paths and identities are
 * written out by hand, so nothing has to be mounted or installed first.
 */
#include "core/volumes/volume_identity.h"
#include "core/volumes/volume_scanner.h"

#include <gtest/gtest.h>

// Empty parts are dropped and the last part counts as the file, so Clients/ has no folder. A
// folder starting with P- wins even below another; failing that, the first one not numbered like
// 2-RUSHS is taken.
TEST(VolumeScanner, ProjectFolderOfAPath) {
  const struct {
    const char* path;
    const char* folder;  // nullptr: none
  } cases[] = {
      {"P-Tournage/2-RUSHS/A001.MOV", "P-Tournage"},
      {"2-RUSHS/P-Tournage/A001.MOV", "P-Tournage"},
      {"Archives/P-Tournage/A001.MOV", "P-Tournage"},
      {"2-RUSHS/Mariage/A001.MOV", "Mariage"},
      {"2-RUSHS/3-SON/A001.MOV", nullptr},
      {"A001.MOV", nullptr},
      {"/Clients//A001.MOV", "Clients"},
      {"-X/A001.MOV", "-X"},
      {"2A-X/A001.MOV", "2A-X"},
      {"", nullptr},
      {"Clients/", nullptr},
      {"P-Tournage//", nullptr},
      {"Archives//P-Tournage/A001.MOV", "P-Tournage"},
      {"2-RUSHS/Clip/3-SON/", "Clip"},
  };
  for (const auto& c : cases) {
    const auto got = VolumeScanner::projectFolder(QString::fromUtf8(c.path));
    if (c.folder)
      EXPECT_EQ(got, std::optional<QString>(QString::fromUtf8(c.folder))) << c.path;
    else
      EXPECT_FALSE(got.has_value()) << c.path;
  }
}

TEST(VolumeIdentity, NetworkKeyAndEquality) {
  const VolumeIdentity share{QStringLiteral("net:nas.local/Rushs"), QStringLiteral("Rushs"), true,
                             QStringLiteral("/mnt/Rushs")};
  EXPECT_TRUE(share.isNetwork());
  const VolumeIdentity disk{QStringLiteral("5A1C-22F0"), QStringLiteral("T7"), true, QStringLiteral("/media/u/T7")};
  EXPECT_FALSE(disk.isNetwork());
  // The same disk once unmounted is no longer equal to its mounted identity, so code that follows
  // a disk over time has to compare the uuid.
  const VolumeIdentity unplugged{disk.uuid, disk.name, false, std::nullopt};
  EXPECT_NE(disk, unplugged);
  EXPECT_EQ(disk.uuid, unplugged.uuid);
}
