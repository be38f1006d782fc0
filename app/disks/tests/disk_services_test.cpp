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
  DisksRecorder host;
  const QString copies = vantel::test::makeTempDir(QStringLiteral("copies"));
  host.settings_.indexBackupFolders = {copies};
  DiskServices::Options options;
  options.probes = [] { return std::make_unique<PlainProbe>(); };
  DiskServices services(host.inputs(), std::move(options));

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

// Inputs left out read as empty and do nothing: no library, no disk, no settings, so nothing starts and nothing is
// told, and no call throws.
TEST(DiskServices, InputsLeftOutReadAsEmpty) {
  QStringList reports;
  DiskInputs inputs;
  inputs.report = [&](const QString& text) { reports.append(text); };
  DiskServices services(std::move(inputs));

  const QString root = vantel::test::makeTempDir(QStringLiteral("Volumes")) + QStringLiteral("/RUSHS");
  const VolumeIdentity disk{QStringLiteral("UUID-R"), QStringLiteral("RUSHS"), true, root};
  services.scans().startScan(disk);
  services.checks().verifyDisk(disk);
  services.health().checkDiskHealth();
  services.copies().backupIndex();
  services.share().findSharedFolder();
  services.share().shareIndex();
  services.share().shootInventory();
  settle();
  EXPECT_TRUE(services.scans().scans().isEmpty());
  EXPECT_FALSE(services.checks().isRunning(disk.uuid));
  EXPECT_FALSE(services.sleep().anyTransferRunning());
  EXPECT_FALSE(services.sleep().isSleeping(disk.uuid));
  EXPECT_EQ(services.sleep().sleepNow(disk.uuid), QStringLiteral("Ce disque n'est pas un disque externe branché."));
  EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
}
