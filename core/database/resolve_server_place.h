#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Where the shoot's DaVinci Resolve project server runs; stored as its number.
enum class ResolveServerPlace { aucun = 0, ceMac = 1, autreMac = 2 };

// The member's own name, for logs and texts; stored values are numbers.
QString toString(ResolveServerPlace value);
std::optional<ResolveServerPlace> resolveServerPlaceFromString(const QString& name);

namespace ResolveServerPlaces {
const QList<ResolveServerPlace>& allCases();
std::optional<ResolveServerPlace> fromInt(qint64 value);
QJsonValue toJson(ResolveServerPlace place);
std::optional<ResolveServerPlace> fromJson(const QJsonValue& value);
}  // namespace ResolveServerPlaces
