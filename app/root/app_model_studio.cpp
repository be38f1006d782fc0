// AppModel: the editing stations' sync, what it asks of the system and the hooks of the model that call it.
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/root/app_model.h"
#include "core/events/receipt_seal.h"
#include "platform/app_paths.h"
#include "platform/sleep_inhibitor.h"

#include <QSet>

#include <memory>

void AppModel::wireStudio() {
  StudioController::Services services;
  services.keepAwake = [](const QString& reason) -> std::shared_ptr<void> {
    return std::make_shared<SleepInhibitor>(reason);
  };
  // The share is made after the studio: both are read when a sync asks, never while the model is being made.
  services.exchangeFolder = [this]() -> std::optional<QString> {
    if (!share_) return std::nullopt;
    return share_->folder();
  };
  services.sealFile = ReceiptSeal::file();
  services.cutFile = AppPaths::appSupport() + QStringLiteral("/synchro-des-monteurs-en-cours");
  services.stationSubProjects = [this] {
    QList<ProjectsModel::StationChoice> choices;
    if (!share_) return choices;
    for (const StationStatus& station : share_->stations()) choices.append({station.workUUID, station.subProjects});
    return choices;
  };
  studio_ = std::make_unique<StudioController>(StudioController::Parts{settings_, library_, imports_, disks_, projects_,
                                                                       window_, heartbeat_},
                                               std::move(services));

  StudioController& studio = *studio_;
  events_->services().startStudio = [&studio] { studio.start(); };
  events_->services().syncStudioAll = [&studio] { studio.syncAll(); };
  events_->services().stationCardsAway = [this, &studio](const QString& project) {
    return studio.stationCardsAway(project, share_ ? share_->stations() : QList<StationStatus>());
  };
  connect(&disks_, &DisksModel::volumeReady, &studio,
          [&studio](const VolumeIdentity& volume, bool) { studio.volumeMounted(volume.uuid); });
  // A followed disk unplugged would stay counted among the disks in step until the next periodic sync: the status
  // is listed again as soon as one goes.
  connect(&disks_, &DisksModel::volumesChanged, &studio, [this, &studio, mounted = std::make_shared<QSet<QString>>()] {
    QSet<QString> now;
    for (const VolumeIdentity& v : disks_.volumes()) now.insert(v.uuid);
    const AppSettings& s = settings_.settings();
    bool lost = false;
    for (const QString& uuid : std::as_const(*mounted))
      if (!now.contains(uuid) && (s.studioDisks.contains(uuid) || s.studioBackup == uuid)) lost = true;
    *mounted = std::move(now);
    if (lost && s.studioMode) studio.refresh();
  });
}
