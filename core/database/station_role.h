#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// This Mac's role in a shoot; stored as its number.
enum class MacRole { central = 0, monteur = 1, stationArchive = 2, seul = 3 };

// The member's own name, for logs and texts; stored values are numbers.
QString toString(MacRole value);
std::optional<MacRole> macRoleFromString(const QString& name);

namespace MacRoles {
const QList<MacRole>& allCases();
std::optional<MacRole> fromInt(qint64 value);
QJsonValue toJson(MacRole role);
std::optional<MacRole> fromJson(const QJsonValue& value);
}  // namespace MacRoles
