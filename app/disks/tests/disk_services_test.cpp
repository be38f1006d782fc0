#include "app/disks/disk_services.h"

#include "app/disks/tests/disks_fixture.h"
#include "core/database/index_backup.h"
#include "core/ingest/media_probe.h"

#include <QDir>

namespace {

class PlainProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { return {}; }
};

}  // namespace

// A scan that went through copies the library; one that failed does not.
TEST(DiskServices, AScanThatWentThroughCopiesTheLibrary) {
  FakeDisksHost host;
  const QString copies = vantel::test::makeTempDir(QStringLiteral("copies"));
  host.settings_.indexBackupFolders = {copies};
  DiskServices::Options options;
  options.probes = [] { return std::make_unique<PlainProbe>(); };
  DiskServices services(host, std::move(options));

  const QString root = vantel::test::makeTempDir(QStringLiteral("Volumes")) + QStringLiteral("/RUSHS");
  vantel::test::writeFile(root + QStringLiteral("/A/C0001.MP4"), "clip");
  const VolumeIdentity disk = host.addDisk(root, QStringLiteral("UUID-R"));
  services.scans().startScan(disk);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return services.scans().scans().isEmpty(); }));
  settle();
  EXPECT_EQ(IndexBackup::copies(copies).size(), 1);

  // Gone before its scan could read it: told, and no copy.
  ASSERT_TRUE(QDir(root).removeRecursively());
  services.scans().startScan(disk);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return services.scans().scans().isEmpty(); }));
  settle();
  EXPECT_EQ(IndexBackup::copies(copies).size(), 1);
  EXPECT_EQ(host.reports,
            QStringList{"Scan interrompu (RUSHS) : il reprendra où il s'est arrêté au prochain branchement."});
}
