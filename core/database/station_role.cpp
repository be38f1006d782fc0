#include "core/database/mac_role.h"

#include "core/database/numbered_enum.h"

QString toString(MacRole value) {
  switch (value) {
    case MacRole::central: return QStringLiteral("central");
    case MacRole::monteur: return QStringLiteral("monteur");
    case MacRole::stationArchive: return QStringLiteral("stationArchive");
    case MacRole::seul: return QStringLiteral("seul");
  }
  return {};
}

std::optional<MacRole> macRoleFromString(const QString& name) {
  for (MacRole value : MacRoles::allCases())
    if (toString(value) == name) return value;
  return std::nullopt;
}

namespace MacRoles {
const QList<MacRole>& allCases() {
  static const QList<MacRole> all{MacRole::central, MacRole::monteur, MacRole::stationArchive, MacRole::seul};
  return all;
}
std::optional<MacRole> fromInt(qint64 value) { return NumberedEnum::fromInt(allCases(), value); }
QJsonValue toJson(MacRole role) { return int(role); }
std::optional<MacRole> fromJson(const QJsonValue& value) { return NumberedEnum::fromJson(allCases(), value); }
}  // namespace MacRoles
