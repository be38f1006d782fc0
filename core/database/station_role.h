#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// This computer's role in a shoot; stored as its number.
enum class StationRole { central = 0, monteur = 1, stationArchive = 2, seul = 3 };

// The member's own name, for logs and texts; stored values are numbers.
QString toString(StationRole value);
std::optional<StationRole> stationRoleFromString(const QString& name);

namespace StationRoles {
const QList<StationRole>& allCases();
std::optional<StationRole> fromInt(qint64 value);
QJsonValue toJson(StationRole role);
std::optional<StationRole> fromJson(const QJsonValue& value);
}  // namespace StationRoles
