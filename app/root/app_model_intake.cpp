// AppModel: the card intake controller, the parts it works through and what it asks of the rest of the model.
#include "app/import/card_intake_controller.h"
#include "app/import/import_controller.h"
#include "app/root/app_model.h"

void AppModel::makeIntake() {
  CardIntakeController::Services services;
  // The import controller is made after the intake; the road is taken only once both exist.
  services.enqueue = [this](const DetectedCard& card, const CardQueue::Entry& entry) {
    return importController_->enqueue(card, entry);
  };
  services.entryPlan = [this](const DetectedCard& card, const CardQueue::Entry& entry) {
    return importController_->entryPlan(card, entry);
  };
  services.diskActivity = [this] { return diskActivity(); };
  services.networkFreeSpace = [this](const VolumeIdentity& volume) { return disks_.networkSpace(volume).free; };
  services.withNightDisk = [this](const QString& reason, std::function<void()> action) {
    disks_.withNightDisk(reason, std::move(action));
  };
  services.queuedScans = [this] { return disks_.queuedScans(); };
  services.setQueuedScans = [this](const QList<VolumeIdentity>& disks) { disks_.setQueuedScans(disks); };
  services.cancelScan = [this](const QString& uuid) { disks_.cancelScan(uuid); };
  services.refreshVolumes = [this] { disks_.refreshVolumes(); };
  services.diskCheckRunning = [this](const QString& uuid) { return disks_.diskCheckRunning(uuid); };
  services.verifyDisk = [this](const VolumeIdentity& disk) { disks_.verifyDisk(disk); };
  services.sharedPlayerFile = [this] { return player_.sharedFile(); };
  services.stopSharedPlayer = [this] { player_.stopShared(); };
  services.openMenuBarPanel = [this] { emit menuBarPanelWanted(); };
  intake_ = std::make_unique<CardIntakeController>(CardIntakeController::Parts{settings_, library_, cards_, projects_,
                                                                               imports_, disks_, window_},
                                                   std::move(services));
}
