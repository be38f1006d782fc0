// AppModel: the background describer of the library's clips, made with the model and started with the heartbeat.
#include "app/root/app_model.h"

#include "app/ai/ai_describer.h"
#include "app/disks/disk_scans.h"
#include "app/event/event_controller.h"

void AppModel::wireDescriber() {
  AIDescriber::Host host;
  host.settings = [this]() -> const AppSettings& { return settings_.settings(); };
  host.db = [this] { return library_.db(); };
  host.volumes = [this] { return disks_.volumes(); };
  host.ejecting = [this] { return disks_.ejecting(); };
  host.thumbnails = [this] { return thumbnails_.generator(); };
  host.copySpeeds = [this] {
    QList<double> speeds;
    for (const ImportJob& j : imports_.jobs()) {
      const bool copying = j.step == ImportJob::Step::preparing || j.step == ImportJob::Step::copying ||
                           j.step == ImportJob::Step::verifying;
      if (copying && j.progress) speeds << j.progress->bytesPerSecond;
    }
    if (events_->mirrorBusy() && events_->mirrorProgress()) speeds << events_->mirrorProgress()->bytesPerSecond;
    if (events_->archiveBusy() && events_->archiveProgress()) speeds << events_->archiveProgress()->bytesPerSecond;
    return speeds;
  };
  host.indexChanged = [this] { library_.bumpIndexVersion(); };
  describer_ = std::make_unique<AIDescriber>(std::move(host));
  AIDescriber& describer = *describer_;
  // A disk plugged in, a disk read through and the feature switched on each bring clips to describe.
  connect(&disks_, &DisksModel::volumeReady, &describer, [&describer](const VolumeIdentity&, bool card) {
    if (!card) describer.kick();
  });
  connect(&diskServices_->scans(), &DiskScans::scanSucceeded, &describer, [&describer] { describer.kick(); });
  connect(&settings_, &SettingsModel::applying, &describer, [this, &describer](const AppSettings& old) {
    if (!old.aiDescribe && settings_.settings().aiDescribe) describer.kickNow();
  });
}
