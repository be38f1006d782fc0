/*
 * Keeps the roles in one list, which the number and JSON readers both search; a role goes into
 * JSON as its integer value.
 */
#include "core/database/mac_role.h"

#include "core/database/numbered_enum.h"

namespace MacRoles {
const QList<MacRole>& allCases() {
  static const QList<MacRole> all{MacRole::central, MacRole::monteur, MacRole::stationArchive, MacRole::seul};
  return all;
}
std::optional<MacRole> fromInt(qint64 value) { return NumberedEnum::fromInt(allCases(), value); }
QJsonValue toJson(MacRole role) { return int(role); }
std::optional<MacRole> fromJson(const QJsonValue& value) { return NumberedEnum::fromJson(allCases(), value); }
}  // namespace MacRoles
