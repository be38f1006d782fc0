// AppModel: the remote team's controller, made with the model, given its parts and started with the library.
#include "app/root/app_model.h"

#include "app/cards/library_guard.h"
#include "app/team/team_controller.h"
#include "core/media/thumbnail_generator.h"

void AppModel::wireTeam() {
  teamController_ = std::make_unique<TeamController>();
  TeamController::Host host;
  host.db = [this] { return library_.db(); };
  host.settings = [this]() -> const AppSettings& { return settings_.settings(); };
  host.changeSettings = [this](const std::function<void(AppSettings&)>& change) { settings_.changeSettings(change); };
  host.volumes = [this] { return disks_.volumes(); };
  host.freeSpace = [this](const VolumeIdentity& v) -> std::optional<qint64> {
    if (v.isNetwork()) return disks_.networkSpace(v).free;
    return v.rootPath ? DisksModel::readSpace(*v.rootPath).free : std::nullopt;
  };
  host.setDiskRole = [this](const QString& uuid, std::optional<DiskUse> use) { setDiskRole(uuid, use); };
  host.eventRunning = [this] { return library_.event().has_value(); };
  host.bumpIndexVersion = [this] { library_.bumpIndexVersion(); };
  host.report = [this](const QString& text) { window_.report(text); };
  host.notify = [this](const Notifier::Notification& n) { notify(n); };
  host.thumbnailsFolder = [this]() -> std::optional<QString> {
    const auto generator = thumbnails_.generator();
    if (!generator) return std::nullopt;
    return generator->cacheDir();
  };
  host.dbFailed = [](const QString& label, const std::exception& error) {
    LibraryGuard::failed(label, error, LibraryGuard::Copies::verified);
  };
  teamController_->setHost(std::move(host));

  // A new list of mounted volumes may hold a team disk whose role is offered here.
  TeamController* team = teamController_.get();
  connect(&disks_, &DisksModel::volumesChanged, team, [team] { team->adoptRoles(); });
  connect(
      &library_, &LibraryModel::opened, team, [this, team] { team->start(&imports_.heartbeat()); },
      Qt::SingleShotConnection);
}
