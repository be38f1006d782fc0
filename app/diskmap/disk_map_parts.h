#pragma once

#include "app/disks/scan_state.h"
#include "app/state/app_settings.h"
#include "core/database/disk_use.h"
#include "core/ingest/volume_kind.h"
#include "core/volumes/disk_verifier.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class DisksModel;
class LibraryBrowserModel;
class LibraryModel;
class QObject;
class SettingsModel;
class WindowModel;

namespace DiskMap {

// One running scan, as the screens show it: the scan queue's own record.
using Scan = ScanState;

// One disk check: its progress, then its report.
struct Check {
  int done = 0;
  int total = 0;
  std::optional<DiskVerifier::Report> report;
  friend bool operator==(const Check&, const Check&) = default;
};

struct Space {
  std::optional<qint64> free;
  std::optional<qint64> capacity;
  friend bool operator==(const Space&, const Space&) = default;
};

// The model's parts the disk map and the sidebar's disk list read and change (each outlives the screens).
struct Parts {
  SettingsModel& settings;
  DisksModel& disks;             // mounted volumes, ejections, network space
  LibraryModel& library;         // the library, its version, the running event
  LibraryBrowserModel& browser;  // where a disk is opened in the library
  WindowModel& window;           // the screen shown and the reports
};

// What the screens ask of the disk services, the card intake and the root model; tests put stand-ins here. Main
// thread, except `readSpace`.
struct Services {
  std::function<QMap<QString, Scan>()> scans;
  std::function<QList<VolumeIdentity>()> queuedScans;
  std::function<QMap<QString, Check>()> checks;
  std::function<bool(const QString& uuid)> isSleeping;
  // This computer's archive disks, then the team's.
  std::function<QList<DiskRole>()> allArchiveDisks;
  // Who holds the disk elsewhere in the team; none when no one does.
  std::function<std::optional<QString>(const QString& uuid)> holder;
  // A disk's space from its root: called on any thread but the main one (it may outlive the screens).
  std::function<Space(const QString& root)> readSpace;
  std::function<QDateTime()> now;

  std::function<void(const VolumeIdentity& disk)> startScan;
  std::function<void(const VolumeIdentity& disk)> verifyDisk;
  // Nothing when the sleep was started, else the refusal.
  std::function<std::optional<QString>(const QString& uuid)> sleepNow;
  // Wakes the disk by hand when it still sleeps.
  std::function<void(const QString& uuid)> wakeIfSleeping;
  std::function<void(const VolumeIdentity& disk)> ejectDisk;
  // The disk's role given in one change of the settings.
  std::function<void(const QString& uuid, std::optional<DiskUse> use)> setDiskRole;
  std::function<void(const QString& root)> inspectCard;
  std::function<void()> backupIndex;
  std::function<void(const QString& folder)> restoreIndex;
  // A copy of the memory is being written into its folders; a restore asked is being checked and staged. Both are
  // told through `watch`'s `changed`.
  std::function<bool()> copyingIndex;
  std::function<bool()> restoringIndex;
  // Our long disk jobs (card copies, backups, archives, syncs, proxies) waiting or running, by id: one that leaves
  // the list is done writing. Told through `watch`'s `changed`.
  std::function<QStringList()> diskJobs;
  // Quits through the application's guard, once a restored memory waits for the next start.
  std::function<void()> quit;

  // Runs `changed` whenever the scans, the checks, the sleeping disks or the copies of the memory may differ, and
  // `restoreStaged` once a copy of the memory chosen to restore is in place (the application is to close); both
  // stop with `receiver`.
  std::function<void(QObject* receiver, const std::function<void()>& changed,
                     const std::function<void()>& restoreStaged)>
      watch;
};

// The running event's work disk and mirror disk; none outside a shoot.
std::optional<std::pair<QString, std::optional<QString>>> eventDisks(const Parts& parts);

// A network volume's space from the disks' cache (asked again in the background when old).
Space networkSpace(const Parts& parts, const VolumeIdentity& volume);
// The disk's files in the library screen.
void openLibraryOf(const Parts& parts, const QString& uuid);
void setVolumeKind(const Parts& parts, const QString& uuid, VolumeKind kind);

// Runs `changed` on `receiver` whenever any value the disk screens show may differ: the parts' and the services'.
void watch(const Parts& parts, const Services& services, QObject* receiver, const std::function<void()>& changed,
           const std::function<void()>& restoreStaged = {});

}  // namespace DiskMap
