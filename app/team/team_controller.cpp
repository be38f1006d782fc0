#include "app/team/team_controller.h"

#include "app/team/team_beacon.h"
#include "app/team/team_home_host.h"

TeamController::TeamController(QObject* parent) : TeamController(Setup{}, parent) {}
TeamController::TeamController(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
  beacon_ = setup_.beacon ? std::move(setup_.beacon) : std::make_unique<TeamBeacon>();
  home_ = setup_.home ? std::move(setup_.home) : std::make_unique<TeamHomeHost>();
}
TeamController::~TeamController() = default;

QByteArray TeamController::Config::toJson() const { return {}; }
std::optional<TeamController::Config> TeamController::Config::fromJson(const QByteArray&, QString*) { return {}; }

void TeamController::setHost(Host host) {
  host_ = std::move(host);
  hasHost_ = true;
}
void TeamController::start(Heartbeat*) {}
void TeamController::setPerson(const QString& person) { person_ = person; }
void TeamController::setComputerName(const QString& name) { computerName_ = name; }
void TeamController::setInvitation(const std::optional<Invitation>& invitation) { invitation_ = invitation; }
void TeamController::setBusy(bool busy) { busy_ = busy; }
void TeamController::setPendingLink(const std::optional<QString>& link) { pendingLink_ = link; }
QString TeamController::keychain() { return {}; }
std::optional<QString> TeamController::token() const { return {}; }
std::optional<TeamKey> TeamController::key() const { return {}; }
QUrl TeamController::reach(const QUrl& url) const { return url; }
QString TeamController::displayName(const QString&) const { return {}; }
QString TeamController::message(const std::exception_ptr&) { return {}; }
QString TeamController::message(const std::exception&) { return {}; }
void TeamController::load(const QString&, const std::function<void(const QString&)>&,
                          const std::function<std::optional<QString>(const QByteArray&)>&) {}
void TeamController::sync(std::function<void()> done) {
  if (done) done();
}
void TeamController::refreshHolders(std::function<void()> done) {
  if (done) done();
}
void TeamController::adoptRoles() {}
void TeamController::acceptRole(const QString&) {}
void TeamController::declineRole(const QString&) {}
void TeamController::undoRole(const QString&) {}
QMap<QString, TeamLocalDisk> TeamController::mountedDisks(const Host&) { return {}; }
QMap<QString, TeamLocalDisk> TeamController::mountedDisks() const { return {}; }
void TeamController::announceMoves(const QHash<QString, TeamHolder>&) {}
void TeamController::refreshProgress(std::function<void()> done) {
  if (done) done();
}
void TeamController::refreshComputers(std::function<void()> done) {
  if (done) done();
}
void TeamController::connect(const QString&, const QString&, Done done) { done(nullptr); }
void TeamController::hostHere(const QString&, Done done) { done(nullptr); }
void TeamController::join(const QString&, const QString&, const QString&, Done done) { done(nullptr); }
void TeamController::invite(bool, Done done) { done(nullptr); }
void TeamController::rescueSheet(const QString&, std::function<void(const RescueOutcome&)> done) { done({}); }
void TeamController::setRole(const QString&, TeamRole, Done done) { done(nullptr); }
void TeamController::remove(const QString&, Done done) { done(nullptr); }
void TeamController::leave(std::function<void()> done) {
  if (done) done();
}
bool TeamController::isPaused() const { return false; }
void TeamController::setPaused(bool) {}
QList<TeamChange> TeamController::sharedSettings() const { return {}; }
void TeamController::applySharedSettings(const QList<TeamChange>&) {}
QList<TeamChange> TeamController::sharedSettings(const AppSettings&) { return {}; }
bool TeamController::applySharedSettings(AppSettings&, const QList<TeamChange>&, const QDateTime&) { return false; }
