#pragma once

#include "core/database/volume_record.h"
#include "core/volumes/disk_health.h"
#include "core/volumes/volume_identity.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class VolumeSource;
class AppDatabase;
class DiskServices;
class DisksModel;
class LibraryModel;

// What the settings pages show of the disks beyond the mounted volumes, and what they ask of the disk services.
// What would touch a disk (the library's disk rows, free space, the sleep log) is read on the pool when the volumes
// change or a page asks, and kept for the next redraw.
class SettingsDisks : public QObject {
  Q_OBJECT
 public:
  struct Readings {
    QList<VolumeRecord> known;                   // the library's disk rows; empty without a library
    QHash<QString, std::optional<qint64>> free;  // by uuid, the local volumes asked
    QStringList sleepLog;                        // the last lines, newest first
    bool smartctl = false;
  };
  // Asked on the main thread; the work it gives runs on the pool.
  using Read = std::function<std::function<Readings()>(const std::shared_ptr<AppDatabase>& db,
                                                       const QList<VolumeIdentity>& local)>;

  // The sleep and the health of the disks, and their reading. Without `sleepNow`, disks cannot be put to sleep here.
  struct Services {
    std::function<bool(const QString& uuid)> isSleeping;
    std::function<QString(const QString& uuid)> offLabel;  // the state word of a disk that is not connected
    std::function<std::optional<QString>(const QString& uuid)> sleepNow;  // the refusal sentence when it cannot
    std::function<void(const QString& uuid)> wake;
    std::function<QMap<QString, DiskHealth::Status>()> diskHealth;
    std::function<void()> recheckDiskHealth;
    std::function<void()> refreshVolumes;  // none: the model reads the mounted volumes again
    Read read;                             // none: the library, the volumes and the sleep log themselves
  };

  SettingsDisks(DisksModel& disks, LibraryModel& library, Services services, QObject* parent = nullptr);
  // On the application's disk services, following their changes.
  SettingsDisks(DisksModel& disks, LibraryModel& library, DiskServices& services, QObject* parent = nullptr);

  const QList<VolumeRecord>& knownDisks() const { return readings_.known; }
  // Free bytes of a mounted volume as last read; none while unknown.
  std::optional<qint64> freeBytes(const VolumeIdentity& volume) const;
  const QStringList& recentSleepLog() const { return readings_.sleepLog; }
  bool smartctlInstalled() const { return readings_.smartctl; }

  bool isSleeping(const QString& uuid) const;
  QString offLabel(const QString& uuid) const;
  bool canSleep() const { return static_cast<bool>(services_.sleepNow); }
  std::optional<QString> sleepNow(const QString& uuid);
  void wake(const QString& uuid);
  QMap<QString, DiskHealth::Status> diskHealth() const;
  // Forgets every health status and reads the mounted disks again (nothing while the setting is off).
  void recheckDiskHealth();

  // Asks for the mounted volumes, and what the pages show of them, to be read again: a page came into view.
  void refreshVolumes();
  // The disk services' state changed (a sleep, a wake, a health status): redraw, and read the disks again.
  void servicesChanged();

  // What the library, the volumes and the sleep log say now. Reads disks and files: not on the main thread.
  static Readings readNow(const std::shared_ptr<AppDatabase>& db, const QList<VolumeIdentity>& local,
                          const VolumeSource& volumes);

 signals:
  // Something the pages show of the disks changed: redraw.
  void changed();

 private:
  void readInBackground();

  DisksModel& disks_;
  LibraryModel& library_;
  Services services_;
  Readings readings_;
  bool reading_ = false;
  bool readAgain_ = false;
};
