#pragma once

#include <QJsonValue>
#include <QList>

#include <optional>

// This Mac's role in a shoot; stored as its number.
enum class MacRole { central = 0, monteur = 1, stationArchive = 2, seul = 3 };

namespace MacRoles {
const QList<MacRole>& allCases();
std::optional<MacRole> fromInt(qint64 value);
QJsonValue toJson(MacRole role);
std::optional<MacRole> fromJson(const QJsonValue& value);
}  // namespace MacRoles
