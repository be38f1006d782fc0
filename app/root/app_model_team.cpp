// AppModel: the remote team's controller, made with the model, given its parts and started with the library.
#include "app/root/app_model.h"

#include "app/cards/library_guard.h"
#include "app/status_page/status_reporter.h"
#include "app/team/team_controller.h"
#include "common/platform_words.h"
#include "core/media/thumbnail_generator.h"

namespace {

// The team as the status page reports it; nothing without a team.
std::optional<StatusReport::Team> teamReport(const TeamController& team) {
  const auto& config = team.config();
  if (!config) return std::nullopt;
  using Kind = TeamController::Status::Kind;
  QString state;
  // There is no default case, so a kind added to the enum without a line here would be reported
  // with an empty state. Both kinds of pause give the same word.
  switch (team.status().kind) {
    case Kind::idle: state = QStringLiteral("ok"); break;
    case Kind::syncing: state = QStringLiteral("syncing"); break;
    case Kind::offline: state = QStringLiteral("offline"); break;
    case Kind::removed: state = QStringLiteral("removed"); break;
    case Kind::paused:
    case Kind::userPaused: state = QStringLiteral("paused"); break;
    case Kind::failed: state = QStringLiteral("error"); break;
  }
  QList<StatusReport::Team::Computer> computers;
  for (const TeamClient::Computer& c : team.computers()) {
    StatusReport::Team::Computer out;
    out.me = c.id == config->computer;
    // This computer's name is built from the local person and computer name. The others are looked
    // up by id, and an id absent from the names gives an empty string, which the next line
    // replaces with a generic word.
    out.name = out.me ? TeamHolder::who(team.person(), team.computerName()) : team.names().value(c.id);
    if (out.name.isEmpty()) out.name = PlatformWords::apply(QStringLiteral("Mac"));
    out.role = toString(c.role);
    // Zero covers both cases: no progress yet, or a progress that has no entry for that computer.
    // This computer's own entry is left untouched.
    if (!out.me) out.vantel = team.progress() ? team.progress()->received.value(c.id) : 0;
    computers.append(out);
  }
  std::optional<StatusReport::Team::Progress> progress;
  // Without progress the optional stays empty, which keeps "nothing measured" apart from counts of
  // zero.
  if (const auto& p = team.progress())
    progress = StatusReport::Team::Progress{p->files, p->filesSent, p->thumbs, p->thumbsSent};
  return StatusReport::Team(state, config->lastSync, computers, progress);
}

}  // namespace

// Must run before the library opens, since the controller starts only on that signal, and after
// the reporter is made, since its services are filled in here.
void AppModel::wireTeam() {
  teamController_ = std::make_unique<TeamController>();
  TeamController::Host host;
  // Asked again at each call instead of being kept: the library opens only after this wiring.
  host.db = [this] { return library_.db(); };
  host.settings = [this]() -> const AppSettings& { return settings_.settings(); };
  host.changeSettings = [this](const std::function<void(AppSettings&)>& change) { settings_.changeSettings(change); };
  host.volumes = [this] { return disks_.volumes(); };
  // A network volume is measured through the disks model, a local one by its root path. Without a
  // root path the answer is nullopt, not 0, so unknown room is not taken for a full disk.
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

  // The status page's team: the disks the others hold and the exchange's state.
  StatusReporter::Services& reports = reporter_->services();
  // Both callbacks keep a bare pointer, so they must not be called once the controller is
  // destroyed.
  reports.teamHolders = [team = teamController_.get()] { return team->holders().values(); };
  reports.teamReport = [team = teamController_.get()] { return teamReport(*team); };

  // A new list of mounted volumes may hold a team disk whose role is offered here.
  TeamController* team = teamController_.get();
  connect(&disks_, &DisksModel::volumesChanged, team, [team] { team->adoptRoles(); });
  // Single shot: opening the library again does not start the controller a second time.
  connect(
      &library_, &LibraryModel::opened, team, [this, team] { team->start(&heartbeat_); }, Qt::SingleShotConnection);
}
