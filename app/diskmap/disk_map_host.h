#pragma once

#include "app/state/app_settings.h"
#include "core/database/disk_use.h"
#include "core/ingest/volume_kind.h"
#include "core/volumes/disk_verifier.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

namespace DiskMap {

// One running scan, as the screens show it.
struct Scan {
  QString uuid;
  QString phase = QStringLiteral("Passage rapide");
  int filesSeen = 0;
  QString folder;
  int thumbsDone = 0;
  int thumbsTotal = 0;
  std::optional<QDateTime> finishAt;
  QString current;
  QDateTime lastProgress;
  bool quickDone = false;
  friend bool operator==(const Scan&, const Scan&) = default;
};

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

}  // namespace DiskMap

// What the disk map and the sidebar's disk list read of the application and ask of it. Main thread, except
// the space reader. `changed` tells that any of the live values may differ now.
class DiskMapHost : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // --- Live values
  virtual const AppSettings& settings() const = 0;
  virtual QList<VolumeIdentity> volumes() const = 0;
  // The mounted volumes that can hold footage, cards in hand left out.
  virtual QList<VolumeIdentity> externalDisks() const = 0;
  virtual QMap<QString, DiskMap::Scan> scans() const = 0;
  virtual QList<VolumeIdentity> queuedScans() const = 0;
  virtual QMap<QString, DiskMap::Check> checks() const = 0;
  virtual bool isSleeping(const QString& uuid) const = 0;
  // This computer's archive disks, then the team's.
  virtual QList<DiskRole> allArchiveDisks() const = 0;
  // Who holds the disk elsewhere in the team; none when no one does.
  virtual std::optional<QString> holder(const QString& uuid) const = 0;
  virtual std::shared_ptr<AppDatabase> db() const = 0;
  virtual int indexVersion() const = 0;
  virtual bool ejecting(const QString& uuid) const = 0;
  // The running event's work disk and mirror disk; none outside a shoot.
  virtual std::optional<std::pair<QString, std::optional<QString>>> eventDisks() const = 0;
  // From the cache of network volumes; asks again in the background when old.
  virtual DiskMap::Space networkSpace(const VolumeIdentity& volume) = 0;
  // How to read a disk's space from its root: a function of its own (it may outlive the host), called on any thread
  // but the main one.
  using SpaceReader = std::function<DiskMap::Space(const QString& root)>;
  virtual SpaceReader spaceReader() const = 0;
  virtual QDateTime now() const { return QDateTime::currentDateTime(); }

  // --- Actions
  virtual void startScan(const VolumeIdentity& disk) = 0;
  virtual void verifyDisk(const VolumeIdentity& disk) = 0;
  // Nothing when the sleep was started, else the refusal.
  virtual std::optional<QString> sleepNow(const QString& uuid) = 0;
  // Wakes the disk by hand when it still sleeps.
  virtual void wakeIfSleeping(const QString& uuid) = 0;
  virtual void ejectDisk(const VolumeIdentity& disk) = 0;
  virtual void setDiskRole(const QString& uuid, std::optional<DiskUse> use) = 0;
  virtual void setVolumeKind(const QString& uuid, VolumeKind kind) = 0;
  virtual void inspectCard(const QString& root) = 0;
  virtual void backupIndex() = 0;
  virtual void restoreIndex(const QString& folder) = 0;
  virtual void report(const QString& text) = 0;
  // The main window's screens.
  virtual void openMapping() = 0;
  virtual void openLibraryOf(const QString& uuid) = 0;
  virtual void openEventPlans() = 0;

 signals:
  void changed();
  // A copy of the memory chosen to restore is in place for the next start: the application is to close.
  void restoreStaged();
};
