#pragma once

#include "app/diskmap/disk_map_host.h"
#include "app/diskmap/screens/disk_map_view.h"

class AppModel;
class DiskServices;

// The disk map's host over the application model: its values from the model's parts and the disk services, its
// actions through them.
class ModelDiskMapHost : public DiskMapHost {
  Q_OBJECT

 public:
  // The model's own disk services unless others are given (made over the same model, for tests).
  explicit ModelDiskMapHost(AppModel& model, DiskServices* services = nullptr, QObject* parent = nullptr);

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
  AppModel& model_;
  DiskServices& services_;
};
