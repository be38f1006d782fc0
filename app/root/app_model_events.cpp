// AppModel: the event controller, what it asks of the system and the hooks of the model that call it.
#include "app/editing/shared_resolve_link.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/event/event_shot_list.h"
#include "app/root/app_model.h"
#include "app/state/error_log.h"
#include "core/database/app_database.h"
#include "core/database/shared_path.h"
#include "core/events/event_library.h"
#include "platform/async.h"
#include "platform/folder_watcher.h"
#include "platform/power_source.h"
#include "platform/sleep_inhibitor.h"

#include <QPointer>

void AppModel::wireEvents() {
  EventController::Services services;
  services.computerName = [] { return EventShare::name(); };
  services.keepAwake = [](const QString& reason) -> std::shared_ptr<void> {
    return std::make_shared<SleepInhibitor>(reason);
  };
  services.onBattery = []() -> std::optional<bool> {
    const std::optional<PowerSource::Kind> kind = PowerSource::current();
    if (!kind) return std::nullopt;
    return *kind == PowerSource::Kind::battery;
  };
  services.watchFolder = [](const QString& path, double latencySeconds,
                            std::function<void()> onChange) -> std::shared_ptr<void> {
    return std::shared_ptr<FolderWatcher>(FolderWatcher::create(path, latencySeconds, std::move(onChange)));
  };
  events_ = std::make_unique<EventController>(EventController::Parts{settings_, library_, cards_, projects_, imports_,
                                                                     disks_, window_, heartbeat_},
                                              std::move(services));

  // Start-up: the library's open event, read off the main thread, then event mode where it was.
  connect(
      &library_, &LibraryModel::opened, this,
      [this] {
        const std::shared_ptr<AppDatabase> db = library_.db();
        if (!db) {
          events_->start();
          return;
        }
        Async::run(
            this,
            [db]() -> std::optional<EventRecord> {
              try {
                return EventLibrary::activeEvent(*db);
              } catch (const std::exception&) {
                return std::nullopt;  // an unreadable library runs without an event
              }
            },
            [this](const std::optional<EventRecord>& open) {
              if (library_.event()) return;  // an event was started meanwhile: it has started its own mode
              events_->resume(open);
            });
      },
      Qt::SingleShotConnection);

  // Mounts: the controller hears of a volume once the volume list holds it.
  connect(&disks_, &DisksModel::volumeReady, events_.get(),
          [this](const VolumeIdentity& volume, bool) { events_->volumeMounted(volume.uuid); });
  // Unmounts: a volume gone from the list, with the name it had there.
  auto known = std::make_shared<QList<VolumeIdentity>>(disks_.volumes());
  connect(&disks_, &DisksModel::volumesChanged, events_.get(), [this, known] {
    const QList<VolumeIdentity>& now = disks_.volumes();
    bool gone = false;
    for (const VolumeIdentity& v : std::as_const(*known))
      if (!DisksModel::firstWithUUID(now, v.uuid)) {
        events_->volumeUnmounted(v.uuid, v.name);
        gone = true;
      }
    *known = now;
    if (gone) events_->refresh();
  });

  // Resolve during an event: every preparation request goes to the event's shared project through its link, and
  // the controller's own hand-off runs on the same runner and pending table as the imports'.
  auto shared = [this](const ResolvePrepRequest& request) -> ResolvePrepRequest {
    const std::optional<EventRecord>& ev = event();
    if (!ev) return request;
    const std::optional<QString> real = events_->projectDir(ev->workUUID);
    if (!real) return request;
    const ResolveServer& server = *resolveServer_;
    const SharedResolveLink::Adapted adapted =
        SharedResolveLink::adapt(request, ev->project, *real,
                                 SharedResolveLink::serverHost(server.role(), server.reachable(), server.host()),
                                 server.library(), SharedPath::root());
    if (adapted.error)
      ErrorLog::append(QStringLiteral("Raccourci du projet partagé (") + ev->project + QStringLiteral(") : ") +
                       *adapted.error);
    // Said on the editing screen too; this may run off the main thread.
    const std::optional<QString> problem =
        adapted.error ? std::optional(QStringLiteral("Raccourci du projet partagé : ") + *adapted.error) : std::nullopt;
    Async::post(events_.get(), [events = events_.get(), problem] { events->setSharedLinkProblem(problem); });
    return adapted.request;
  };
  editingApps_.hooks().sharedResolve = shared;
  EventController::Services& resolve = events_->services();
  resolve.sharedResolve = shared;
  const std::shared_ptr<const ResolveRunner> runner = editingApps_.resolve();
  resolve.resolveReady = [runner] { return runner->installed(); };
  resolve.runResolve = [runner](const ResolvePrepRequest& request) {
    const EditingApps::ResolveOutcome outcome = runner->run(request);
    if (const auto* text = std::get_if<QString>(&outcome))
      return EventController::Services::ResolveOutcome{true, *text};
    const auto& error = std::get<ResolvePrepError>(outcome);
    return EventController::Services::ResolveOutcome{false, error.description(),
                                                     error.kind() == ResolvePrepError::Kind::otherProjectOpen};
  };
  resolve.addResolvePending = [this](const ResolvePrepRequest& request) { resolvePending_.add(request); };
  // The event's triage marks go with its new media: the marks of every clip of the event on a mounted disk.
  resolve.resolveMarks = [this](const ResolvePrepRequest& request) {
    ResolvePrepRequest out = request;
    const std::optional<EventRecord>& ev = event();
    const std::shared_ptr<AppDatabase> db = libraryModel().db();
    if (!ev || !db) return out;
    const EventVantel::Clips clips = EventVantel::load(*db, *ev, std::nullopt, QString());
    const QMap<QString, QString> marks = EventVantel::resolveMarks(clips, disksModel().volumes());
    if (!marks.isEmpty()) out.marks = marks;
    return out;
  };
}

StationRole AppModel::macRole() const {
  const AppSettings& s = settings();
  if (s.studioMode) return StationRole::central;
  switch (s.eventRole) {
    case StationRole::central: return StationRole::central;
    case StationRole::monteur: return StationRole::monteur;
    case StationRole::stationArchive:
    case StationRole::seul: return StationRole::seul;
  }
  return StationRole::seul;
}

void AppModel::setMacRole(StationRole role, bool forShoot) {
  if (event()) return;  // the role of a running event stays
  if (role == StationRole::stationArchive) {
    window_.setScreen(Screen::archiveStation);
    return;
  }
  settings_.changeSettings([role](AppSettings& s) { s.eventRole = role; });
  if (role != StationRole::central) {
    settings_.changeSettings([](AppSettings& s) { s.studioMode = s.studioModeByEvent = false; });
    return;
  }
  if (forShoot || settings().studioMode) return;
  settings_.changeSettings([](AppSettings& s) {
    s.studioMode = true;
    s.studioModeByEvent = false;
  });
  if (events_->services().startStudio) events_->services().startStudio();
}
