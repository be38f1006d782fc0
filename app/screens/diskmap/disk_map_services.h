#pragma once

#include "app/diskmap/disk_map_parts.h"
#include "app/screens/diskmap/disk_map_view.h"

#include <functional>
#include <optional>

class CardIntakeController;
class DiskServices;

// The disk screens' services over the application's disk services and card intake, and the eject control each of
// them shows.
namespace DiskMapServices {

// What the root model itself owns, given as its functions.
struct FromRoot {
  std::function<QList<DiskRole>()> allArchiveDisks;
  std::function<void(const QString& uuid, std::optional<DiskUse> use)> setDiskRole;
  // Who holds a team disk elsewhere ("Léa (iMac)"), by uuid.
  std::function<std::optional<QString>(const QString& uuid)> holder;
  // The disk jobs waiting or running, by id, and the watch of their list.
  std::function<QStringList()> diskJobs;
  std::function<void(QObject* receiver, const std::function<void()>& changed)> watchDiskJobs;
};

DiskMap::Services of(DiskServices& disks, CardIntakeController& intake, FromRoot root);
DiskMapView::EjectControl ejectControl(CardIntakeController& intake);

}  // namespace DiskMapServices
