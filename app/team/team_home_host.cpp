#include "app/team/team_home_host.h"

#include "core/team/team_home_listener.h"
#include "core/team/team_home_server.h"

struct TeamHomeHost::Worker {};

TeamHomeHost::TeamHomeHost(QObject* parent) : TeamHomeHost(Hooks{}, parent) {}
TeamHomeHost::TeamHomeHost(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}
TeamHomeHost::~TeamHomeHost() = default;

QByteArray TeamHomeHost::Saved::toJson() const { return {}; }
std::optional<TeamHomeHost::Saved> TeamHomeHost::Saved::fromJson(const QByteArray&) { return std::nullopt; }
QString TeamHomeHost::file() { return QStringLiteral("annuaire-sur-ce-mac.json"); }
QString TeamHomeHost::folder() { return QStringLiteral("Annuaire de l'équipe"); }
const QStringList& TeamHomeHost::tailscaleTools() {
  static const QStringList tools;
  return tools;
}
std::optional<QUrl> TeamHomeHost::address() const { return std::nullopt; }
std::optional<QUrl> TeamHomeHost::localAddress() const { return std::nullopt; }
std::optional<QUrl> TeamHomeHost::fallbackAddress() const { return std::nullopt; }
std::optional<QString> TeamHomeHost::pin() const { return std::nullopt; }
void TeamHomeHost::resume(Done done) {
  if (done) done();
}
void TeamHomeHost::watch(Done done) {
  if (done) done();
}
void TeamHomeHost::enable(const QString&, LinkResult done) {
  if (done) done({}, std::make_exception_ptr(std::runtime_error("pas encore")));
}
void TeamHomeHost::restart(Result done) {
  if (done) done(std::make_exception_ptr(std::runtime_error("pas encore")));
}
void TeamHomeHost::disable() {}
void TeamHomeHost::start(StartResult done) {
  if (done) done(nullptr, std::make_exception_ptr(std::runtime_error("pas encore")));
}
void TeamHomeHost::refreshTailscale(Done done) {
  if (done) done();
}
QString TeamHomeHost::describe(std::exception_ptr) { return {}; }
QString TeamHomeHost::publicName(const QString&, const std::optional<QString>&) { return {}; }
std::optional<QString> TeamHomeHost::lookUpTailscale(const QStringList&) { return std::nullopt; }
QString TeamHomeHost::appFolder() const { return hooks_.appFolder; }
QString TeamHomeHost::localHost() const { return {}; }
void TeamHomeHost::log(const QString&) const {}
void TeamHomeHost::save() {}
void TeamHomeHost::setRunning(bool) {}
void TeamHomeHost::setProblem(const std::optional<QString>&) {}
void TeamHomeHost::stopListener() {}
