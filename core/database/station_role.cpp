/*
 * Gives each station role its name and its stored number and reads both back. All reading back
 * goes through the one list in allCases(), so a role missing from it could still be written but
 * not read again.
 */
#include "core/database/station_role.h"

#include "core/database/numbered_enum.h"

QString toString(StationRole value) {
  switch (value) {
    case StationRole::central: return QStringLiteral("central");
    case StationRole::monteur: return QStringLiteral("monteur");
    case StationRole::stationArchive: return QStringLiteral("stationArchive");
    case StationRole::seul: return QStringLiteral("seul");
  }
  // Reached only by a value outside the enum, such as one cast from a number.
  return {};
}

std::optional<StationRole> stationRoleFromString(const QString& name) {
  // The comparison is exact: "Central" or an empty string gives nullopt.
  for (StationRole value : StationRoles::allCases())
    if (toString(value) == name) return value;
  return std::nullopt;
}

namespace StationRoles {
const QList<StationRole>& allCases() {
  static const QList<StationRole> all{StationRole::central, StationRole::monteur, StationRole::stationArchive,
                                      StationRole::seul};
  return all;
}
std::optional<StationRole> fromInt(qint64 value) { return NumberedEnum::fromInt(allCases(), value); }
QJsonValue toJson(StationRole role) { return int(role); }
std::optional<StationRole> fromJson(const QJsonValue& value) { return NumberedEnum::fromJson(allCases(), value); }
}  // namespace StationRoles
