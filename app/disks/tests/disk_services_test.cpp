#include "app/disks/disk_services.h"

#include "app/disks/tests/disks_fixture.h"
#include "core/database/index_backup.h"
#include "core/ingest/media_probe.h"
#include "core/volumes/disk_controller.h"

#include <QDir>

#include <atomic>
#include <mutex>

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

// A disk check reads its disk as a scan does: while it runs, the disk is put to sleep neither by hand nor by the
// night check, which would cut the check short.
TEST(DiskServices, ADiskBeingCheckedIsNotPutToSleep) {
  const QString mountRoot = vantel::test::makeTempDir(QStringLiteral("Volumes"));
  qputenv("VANTEL_MOUNT_ROOTS", mountRoot.toUtf8());
  DisksRecorder host;
  host.settings_.nightPolicy.enabled = true;
  host.settings_.nightPolicy.idleMinutes = std::nullopt;
  auto disks = std::make_shared<MemoryDisks>();
  std::atomic<bool> held{true};
  QDateTime now(QDate(2026, 12, 21), QTime(23, 0), Qt::UTC);
  DiskServices::Options options;
  options.controller = disks;
  options.clock = [&] { return now; };
  options.checkFiles = [&](const std::shared_ptr<AppDatabase>&, const QString&) {
    DiskVerifier::Library library;
    library.presentFiles = [&] {  // the check is in the middle of its files until the test lets it end
      while (held.load()) QThread::msleep(5);
      return QList<DiskVerifier::Entry>();
    };
    library.storeHash = [](qint64, const QString&) {};
    return library;
  };
  DiskServices services(host.inputs(), std::move(options));
  const std::shared_ptr<void> release(nullptr, [&](void*) { held = false; });  // also when an assertion ends the test
  int passes = 0;
  QObject::connect(&services.sleep(), &DiskSleep::passEnded, [&] { ++passes; });
  const auto pass = [&] {
    const int before = passes;
    services.sleep().nightTick();
    return vantel::test::waitUntil([&] { return passes > before; });
  };

  QDir().mkpath(mountRoot + QStringLiteral("/ARCHIVE"));
  const VolumeIdentity disk = host.addDisk(mountRoot + QStringLiteral("/ARCHIVE"), QStringLiteral("UUID-A"));
  disks->mounted.insert(disk.uuid);
  ASSERT_TRUE(pass());  // first seen: in use now
  services.checks().verifyDisk(disk);
  ASSERT_TRUE(services.checks().isRunning(disk.uuid));

  EXPECT_EQ(services.sleep().sleepNow(disk.uuid), QStringLiteral("Une copie ou une lecture est en cours."));
  now = now.addSecs(3600);
  ASSERT_TRUE(pass());
  EXPECT_TRUE(disks->callsNow().isEmpty()) << "put to sleep in the middle of its check";

  held = false;
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !services.checks().isRunning(disk.uuid); }));
  now = now.addSecs(599);
  ASSERT_TRUE(pass());
  EXPECT_TRUE(disks->callsNow().isEmpty()) << "the check made the disk busy until its end";
  now = now.addSecs(1);
  ASSERT_TRUE(pass());
  EXPECT_EQ(disks->callsNow(), QStringList{QStringLiteral("unmount ") + disk.uuid});
  settle();
  qunsetenv("VANTEL_MOUNT_ROOTS");
}
