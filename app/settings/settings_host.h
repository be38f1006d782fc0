#pragma once

#include "app/state/app_settings.h"
#include "core/database/volume_record.h"
#include "core/volumes/disk_health.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the settings pages read and ask of the running application, and nothing more. Every value is one the
// application already holds: a page never waits on a disk, the library or a file while it draws.
class SettingsHost : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual const AppSettings& settings() const = 0;
  // Changes the record in place; the application saves the whole record and applies it. One call, one save.
  virtual void changeSettings(const std::function<void(AppSettings&)>& change) = 0;

  // The mounted volumes, without the one at "/".
  virtual QList<VolumeIdentity> volumes() const = 0;
  // Asks for the mounted volumes (and what the pages show of them) to be read again; a page came into view.
  virtual void refreshVolumes() = 0;
  // The library's disk rows as last read; empty without a library.
  virtual QList<VolumeRecord> knownDisks() const = 0;
  // Free bytes of a mounted volume as last read; none while unknown.
  virtual std::optional<qint64> freeBytes(const VolumeIdentity& volume) const = 0;

  virtual bool eventActive() const = 0;
  // DaVinci Resolve and its scripting library are installed.
  virtual bool resolveInstalled() const = 0;

  // Disk sleep: whether the application put the disk to sleep; the state word of a disk that is not connected.
  virtual bool isSleeping(const QString& uuid) const = 0;
  virtual QString offLabel(const QString& uuid) const = 0;
  // Starts putting the disk to sleep; the refusal sentence when it cannot.
  // Whether disks can be put to sleep and woken here at all.
  virtual bool canSleep() const = 0;
  virtual std::optional<QString> sleepNow(const QString& uuid) = 0;
  virtual void wake(const QString& uuid) = 0;
  // The last lines of the sleep log, newest first.
  virtual QStringList recentSleepLog() const = 0;

  // Disk health as last read, by volume uuid.
  virtual QMap<QString, DiskHealth::Status> diskHealth() const = 0;
  // Forgets every health status and reads the mounted disks again (nothing while the setting is off).
  virtual void recheckDiskHealth() = 0;
  virtual bool smartctlInstalled() const = 0;

  // Shows a failure to the user (and logs it).
  virtual void report(const QString& text) = 0;

 signals:
  // Something a page shows changed: redraw.
  void changed();
};
