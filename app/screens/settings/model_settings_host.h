#pragma once

#include "app/settings/settings_host.h"

#include <QHash>

class DiskServices;
class DisksModel;
class EditingApps;
class LibraryModel;
class SettingsModel;
class WindowModel;

// The settings pages' view of the running model's parts. What would touch a disk (free space, the library's disk rows,
// the sleep log) is read in the background when the volumes change or a page asks, and kept for the next redraw.
class ModelSettingsHost : public SettingsHost {
  Q_OBJECT
 public:
  struct Parts {
    SettingsModel& settings;
    DisksModel& disks;
    LibraryModel& library;
    WindowModel& window;
    DiskServices& diskServices;
    EditingApps& editingApps;
  };

  explicit ModelSettingsHost(Parts parts, QObject* parent = nullptr);

  const AppSettings& settings() const override;
  void changeSettings(const std::function<void(AppSettings&)>& change) override;
  QList<VolumeIdentity> volumes() const override;
  void refreshVolumes() override;
  QList<VolumeRecord> knownDisks() const override { return known_; }
  std::optional<qint64> freeBytes(const VolumeIdentity& volume) const override;
  bool eventActive() const override;
  bool resolveInstalled() const override;
  bool isSleeping(const QString& uuid) const override;
  QString offLabel(const QString& uuid) const override;
  bool canSleep() const override;
  std::optional<QString> sleepNow(const QString& uuid) override;
  void wake(const QString& uuid) override;
  QStringList recentSleepLog() const override { return sleepLog_; }
  QMap<QString, DiskHealth::Status> diskHealth() const override;
  void recheckDiskHealth() override;
  bool smartctlInstalled() const override { return smartctl_; }
  void report(const QString& text) override;

  // Reads again, in the background, what the pages show of the disks.
  void readInBackground();

 private:
  Parts parts_;
  QList<VolumeRecord> known_;
  QHash<QString, std::optional<qint64>> free_;
  QStringList sleepLog_;
  bool smartctl_ = false;
  bool reading_ = false;
  bool readAgain_ = false;
};
