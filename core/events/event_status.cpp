#include "core/events/event_status.h"

QJsonObject EventStatus::toJson() const { return {}; }
QByteArray EventStatus::encode() const { return {}; }
std::optional<EventStatus> EventStatus::fromJson(const QJsonObject&) { return std::nullopt; }
std::optional<EventStatus> EventStatus::decode(const QByteArray&) { return std::nullopt; }

QJsonObject StationStatus::toJson() const { return {}; }
QByteArray StationStatus::encode() const { return {}; }
std::optional<StationStatus> StationStatus::fromJson(const QJsonObject&) { return std::nullopt; }
std::optional<StationStatus> StationStatus::decode(const QByteArray&) { return std::nullopt; }

namespace EventExchange {

QString folder(const QString& sharedIndexFolder) { return sharedIndexFolder; }
QString stationFile(const QString& stationName) { return stationName; }
QString stationFileName(const QString& stationName) { return stationName; }
QList<StationStatus> readStations(const QString&) { return {}; }
bool counts(const StationStatus&, const QString&, const QDateTime&) { return false; }
QList<EventLogEntry> publishedLog(const QList<EventLogEntry>& log) { return log; }
double clampSpeed(double bytesPerSecond) { return bytesPerSecond; }

}  // namespace EventExchange
