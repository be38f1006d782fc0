#include "app/team/team_beacon.h"

#include "platform/dns_sd.h"

TeamBeacon::TeamBeacon(QObject* parent) : TeamBeacon(Maker{}, parent) {}
TeamBeacon::TeamBeacon(Maker maker, QObject* parent) : QObject(parent), maker_(std::move(maker)) {}
TeamBeacon::~TeamBeacon() = default;

void TeamBeacon::announce(const std::optional<QUrl>&, const std::optional<QString>&, const QString&) {}
void TeamBeacon::search(bool) {}
QByteArray TeamBeacon::txt(const QUrl&, const std::optional<QString>&) { return {}; }
std::optional<TeamBeacon::Found> TeamBeacon::read(const QString&, const QByteArray&) { return std::nullopt; }
void TeamBeacon::reread() {}
