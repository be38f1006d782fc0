#include "app/event/event_share.h"

EventShare::EventShare(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)) {}

EventShare::~EventShare() = default;

QString EventShare::name() { return {}; }
void EventShare::start() {}
void EventShare::tick() {}
std::optional<QString> EventShare::folder() const { return std::nullopt; }
QList<EventStatus::Transfer> EventShare::transfers() const { return {}; }
StationStatus EventShare::stationStatus() const { return {}; }
EventStatus EventShare::centralStatus() const { return {}; }
void EventShare::teamNotices() {}
void EventShare::readReceipt(const QString&) {}
void EventShare::compareWithCentral(const QString&) {}
void EventShare::publishManifest(const QString&) {}
void EventShare::noteStationImports() {}
QDateTime EventShare::now() const { return services_.now ? services_.now() : QDateTime::currentDateTimeUtc(); }
