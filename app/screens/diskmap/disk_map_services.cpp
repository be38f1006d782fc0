/*
 * Fills the DiskMap::Services struct with small functions that forward to the disk services, the
 * card intake and the functions given by the root, so the screens call these and not the objects
 * behind them. The references to disks and intake are captured as they are, so both must outlive
 * the returned struct and its copies.
 */
#include "app/screens/diskmap/disk_map_services.h"

#include "app/disks/disk_services.h"
#include "app/import/card_intake_controller.h"
#include "app/model/disks_model.h"
#include "app/screens/import/eject_button.h"

namespace DiskMapServices {

DiskMap::Services of(DiskServices& disks, CardIntakeController& intake, FromRoot root) {
  DiskMap::Services s;
  s.scans = [&disks] { return disks.scans().scans(); };
  s.queuedScans = [&disks] { return disks.scans().queuedScans(); };
  s.checks = [&disks] {
    // A fresh map at each call: the checks' own state type is copied field by field into the one
    // the screens know.
    QMap<QString, DiskMap::Check> out;
    const QMap<QString, DiskCheckState>& checks = disks.checks().diskChecks();
    for (auto it = checks.cbegin(); it != checks.cend(); ++it)
      out.insert(it.key(), DiskMap::Check{it->done, it->total, it->report});
    return out;
  };
  s.isSleeping = [&disks](const QString& uuid) { return disks.sleep().isSleeping(uuid); };
  // Passed on as it is, with no test for an empty function; DiskMapView calls it directly, so the
  // root has to supply it.
  s.allArchiveDisks = std::move(root.allArchiveDisks);
  // Without a holder function the answer is none, so callers need no test of their own.
  s.holder = [holder = std::move(root.holder)](const QString& uuid) { return holder ? holder(uuid) : std::nullopt; };
  // Its own function: the reads on the pool may outlive the screens.
  s.readSpace = [](const QString& root) {
    const DisksModel::Space space = DisksModel::readSpace(root);
    return DiskMap::Space{space.free, space.capacity};
  };
  s.now = [] { return QDateTime::currentDateTime(); };

  s.startScan = [&disks](const VolumeIdentity& disk) { disks.scans().startScan(disk); };
  s.verifyDisk = [&disks](const VolumeIdentity& disk) { disks.checks().verifyDisk(disk); };
  s.sleepNow = [&disks](const QString& uuid) { return disks.sleep().sleepNow(uuid); };
  s.wakeIfSleeping = [&disks](const QString& uuid) {
    disks.sleep().wakeIfSleeping(uuid, QStringLiteral("à la main"), [] {});
  };
  s.ejectDisk = [&intake](const VolumeIdentity& disk) { intake.ejectDisk(disk); };
  s.setDiskRole = std::move(root.setDiskRole);
  s.inspectCard = [&intake](const QString& root) { intake.inspectCard(root, false); };
  s.backupIndex = [&disks] { disks.copies().backupIndex(); };
  s.restoreIndex = [&disks](const QString& folder) { disks.copies().restoreIndex(folder); };
  s.copyingIndex = [&disks] { return disks.copies().running(); };
  s.diskJobs = [jobs = std::move(root.diskJobs)] { return jobs ? jobs() : QStringList(); };
  s.restoringIndex = [&disks] { return disks.copies().restoring(); };

  // The receiver is the context of the connections made here, so Qt drops them when it is
  // destroyed. A staged restore has its own function, apart from the changes that share the other
  // one.
  s.watch = [&disks, watchJobs = std::move(root.watchDiskJobs)](QObject* receiver, const std::function<void()>& changed,
                                                                const std::function<void()>& restoreStaged) {
    if (watchJobs) watchJobs(receiver, changed);
    QObject::connect(&disks.scans(), &DiskScans::scansChanged, receiver, changed);
    QObject::connect(&disks.scans(), &DiskScans::queuedScansChanged, receiver, changed);
    QObject::connect(&disks.checks(), &DiskChecks::diskChecksChanged, receiver, changed);
    QObject::connect(&disks.sleep(), &DiskSleep::passEnded, receiver, changed);
    QObject::connect(&disks.copies(), &IndexCopies::runningChanged, receiver, changed);
    QObject::connect(&disks.copies(), &IndexCopies::restoreStaged, receiver, restoreStaged);
  };
  return s;
}

DiskMapView::EjectControl ejectControl(CardIntakeController& intake) {
  // The button belongs to the parent given by the caller; intake is held by reference and must
  // outlive the returned function.
  return [&intake](const VolumeIdentity& v, bool label, QWidget* parent) -> QWidget* {
    return new EjectButton(intake, v, label, parent);
  };
}

}  // namespace DiskMapServices
