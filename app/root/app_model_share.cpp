// AppModel: the event share, what it asks of the system and its start.
#include "app/cards/user_notices.h"
#include "app/editing/resolve_server.h"
#include "app/event/event_share.h"
#include "app/linking/mac_link.h"
#include "app/root/app_model.h"
#include "app/team/team_controller.h"
#include "core/integrations/davinci_link.h"
#include "core/events/receipt_seal.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/host_name.h"

void AppModel::wireShare() {
  EventShare::Services services;
  services.now = [] { return QDateTime::currentDateTimeUtc(); };
  services.notify = [](const QString& title, const QString& body) {
    UserNotice notice;
    notice.title = title;
    notice.body = body;
    UserNotices::post(notice);  // no sound: the team's news is not an alarm
  };
  services.resolveReachable = [this] { return resolveServer_->reachable(); };
  services.resolvePublished = [this]() -> std::optional<EventShare::Services::ResolvePublished> {
    const ResolveServer& server = *resolveServer_;
    DaVinciLink::Role role = DaVinciLink::Role::alone;
    switch (macRole()) {
      case StationRole::central: role = DaVinciLink::Role::central; break;
      case StationRole::monteur: role = DaVinciLink::Role::monteur; break;
      default: break;
    }
    const DaVinciLink link = DaVinciLink::state(role, server.projectServerInstalled(), server.reachable(),
                                                server.publishedHost(), server.library());
    if (link.kind != DaVinciLink::Kind::connected) return std::nullopt;
    EventShare::Services::ResolvePublished published;
    if (!server.addresses().isEmpty()) published.host = server.addresses().first().ip;
    published.library = settings_.settings().resolveServerLibrary;
    return published;
  };
  services.machineId = [] { return HostName::machineId(); };
  services.crewMachines = [this]() -> std::optional<QSet<QString>> {
    if (!link_) return std::nullopt;
    return link_->crewMachines();
  };
  services.linkedCentralKey = [this]() -> std::optional<QString> {
    return link_ ? link_->linkedCentralKey() : std::nullopt;
  };
  services.sealFile = ReceiptSeal::file();
  services.centralKeyFile = AppPaths::appSupport() + QStringLiteral("/cle-du-central.json");
  share_ = std::make_unique<EventShare>(EventShare::Parts{settings_, library_, imports_, disks_, projects_, window_,
                                                          *events_, *studio_, heartbeat_},
                                        std::move(services));
  // A shared folder the user just accepted joins the event at once, not at the next heartbeat.
  connect(&window_, &WindowModel::sharedFolderChosen, share_.get(), &EventShare::tick);
  // The stations' disks join the library's event scope, and its results name who holds each disk.
  connect(share_.get(), &EventShare::stationsChanged, &browser_, &LibraryBrowserModel::placesMayHaveChanged);
  connect(share_.get(), &EventShare::statusChanged, &browser_, &LibraryBrowserModel::placesMayHaveChanged);
  // The computer's name may ask the system over D-Bus: asked once on the pool before anyone needs it.
  Async::run([] { (void)EventShare::name(); });
  share_->start();
}

LibraryBrowserModel::Services AppModel::browserServices() {
  // Called while the model is made: the team and the share come later, and are read only once they exist.
  LibraryBrowserModel::Services services;
  services.teamHolders = [this] {
    if (!teamController_) return QSet<QString>();
    const auto& held = teamController_->holders();
    return QSet<QString>(held.keyBegin(), held.keyEnd());
  };
  services.stations = [this] { return share_ ? share_->stations() : QList<StationStatus>(); };
  services.centralStatus = [this] { return share_ ? share_->status() : std::optional<EventStatus>(); };
  return services;
}
