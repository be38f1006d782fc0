#pragma once

#include "app/diskmap/disk_map_host.h"
#include "app/screens/diskmap/disk_map_view.h"

#include <functional>
#include <optional>

class CardIntakeController;
class DiskServices;
class DisksModel;
class LibraryBrowserModel;
class LibraryModel;
class SettingsModel;
class WindowModel;

// The disk map's host over the model's parts: its values from them and the disk services, its actions through
// them and the card intake.
class ModelDiskMapHost : public DiskMapHost {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;
    DisksModel& disks;
    LibraryModel& library;
    LibraryBrowserModel& browser;  // where a disk is opened in the library
    WindowModel& window;
    DiskServices& services;
    CardIntakeController& intake;
    // The model's own: the archive disks of every origin, and a disk's role given in one change of the settings.
    std::function<QList<DiskRole>()> allArchiveDisks;
    std::function<void(const QString& uuid, std::optional<DiskUse> use)> setDiskRole;
  };

  explicit ModelDiskMapHost(Parts parts, QObject* parent = nullptr);

  // The eject control every disk screen shows.
  DiskMapView::EjectControl ejectControl();

  const AppSettings& settings() const override;
  QList<VolumeIdentity> volumes() const override;
  QList<VolumeIdentity> externalDisks() const override;
  QMap<QString, DiskMap::Scan> scans() const override;
  QList<VolumeIdentity> queuedScans() const override;
  QMap<QString, DiskMap::Check> checks() const override;
  bool isSleeping(const QString& uuid) const override;
  QList<DiskRole> allArchiveDisks() const override;
  std::optional<QString> holder(const QString& uuid) const override;
  // Who holds a team disk elsewhere ("Léa (iMac)"), by uuid; set once by the application.
  static void setTeamHolder(std::function<std::optional<QString>(const QString& uuid)> holder);
  std::shared_ptr<AppDatabase> db() const override;
  int indexVersion() const override;
  bool ejecting(const QString& uuid) const override;
  std::optional<std::pair<QString, std::optional<QString>>> eventDisks() const override;
  DiskMap::Space networkSpace(const VolumeIdentity& volume) override;
  SpaceReader spaceReader() const override;

  void startScan(const VolumeIdentity& disk) override;
  void verifyDisk(const VolumeIdentity& disk) override;
  std::optional<QString> sleepNow(const QString& uuid) override;
  void wakeIfSleeping(const QString& uuid) override;
  void ejectDisk(const VolumeIdentity& disk) override;
  void setDiskRole(const QString& uuid, std::optional<DiskUse> use) override;
  void setVolumeKind(const QString& uuid, VolumeKind kind) override;
  void inspectCard(const QString& root) override;
  void backupIndex() override;
  void restoreIndex(const QString& folder) override;
  void report(const QString& text) override;
  void openMapping() override;
  void openLibraryOf(const QString& uuid) override;
  void openEventPlans() override;

 private:
  Parts parts_;
};
